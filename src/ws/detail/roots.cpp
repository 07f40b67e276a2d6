/*
 * Joins one directory's certificate files into a single PEM text on the first request; later calls
 * return the same string.
 */
#include "ws/detail/roots.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace vorlo::ws::detail {
namespace {

// Debian's copy of the Mozilla CA set, one certificate per file.
constexpr const char* kMozillaDir = "/usr/share/ca-certificates/mozilla";

std::string read_roots() {
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  // With `ec`, a directory that cannot be opened yields empty text, not an exception.
  for (const auto& entry : std::filesystem::directory_iterator(kMozillaDir, ec)) {
    if (entry.path().extension() == ".crt") files.push_back(entry.path());
  }
  // Iteration order is unspecified; sorting makes the text repeatable.
  std::sort(files.begin(), files.end());
  std::string pem;
  for (const auto& f : files) {
    std::ifstream in(f, std::ios::binary);
    pem.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // Keeps a file's last line from running into the next file's BEGIN line.
    if (!pem.empty() && pem.back() != '\n') pem.push_back('\n');
  }
  return pem;
}

}  // namespace

const std::string& root_certificates_pem() {
  static const std::string pem = read_roots();
  return pem;
}

}  // namespace vorlo::ws::detail
