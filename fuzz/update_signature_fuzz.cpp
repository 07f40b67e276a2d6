// The updater's signature reader on an arbitrary signature file (or its Base64): nothing crashes,
// and what it accepts binds the package, the key and the trusted comment: the same signature
// refuses a package with one more byte and another key, and refuses the file again once its
// trusted comment has one more byte or its global signature one other byte. The Base64 of an
// accepted file is accepted with the same trusted comment, and that comment is the file's third
// line after "trusted comment: ". The seeds are minisign's own signatures of kData under kKey.

#include <sodium.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base64.hpp"
#include "updater/updater.hpp"

namespace {

constexpr std::string_view kData = "the package's bytes";
// minisign public-key files: the one the seeds were made with, and another. The reader takes the
// file's Base64, as the configuration gives it.
constexpr std::string_view kKeyFile =
    "untrusted comment: minisign public key AA0F4D22510F2260\n"
    "RWRgIg9RIk0Pqq0qrGm17OjrQ5xKEVoAV/masQOqpuIbsBiOJKqvgxdU\n";
constexpr std::string_view kOtherKeyFile =
    "untrusted comment: minisign public key 37AD86C84B9CB782\n"
    "RWSCt5xLyIatN++yiUT9roAKIxyAy8BVV8LeAQ9Qw3YPQXGm30KB6lOz\n";

void check(bool ok) {
  if (!ok) std::abort();
}

const std::string& key() {
  static const std::string k = vorlo::fuzz::base64(kKeyFile);
  return k;
}

const std::string& other_key() {
  static const std::string k = vorlo::fuzz::base64(kOtherKeyFile);
  return k;
}

// The file a signature text stands for: itself, or what its Base64 decodes to.
std::optional<std::string> file_of(std::string_view given) {
  if (given.starts_with("untrusted comment:")) return std::string(given);
  std::string out(given.size(), '\0');
  std::size_t len = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), given.data(), given.size(), " \t\r\n",
                        &len, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0) {
    return std::nullopt;
  }
  out.resize(len);
  return out;
}

// Where line `n` (from 0) of `text` starts, and where it ends before its "\r\n" or "\n".
std::pair<std::size_t, std::size_t> line_span(std::string_view text, int n) {
  std::size_t start = 0;
  for (int i = 0; i < n; ++i) start = text.find('\n', start) + 1;
  std::size_t end = std::min(text.find('\n', start), text.size());
  if (end > start && text[end - 1] == '\r') --end;
  return {start, end};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view signature(reinterpret_cast<const char*>(data), size);
  auto verified = vorlo::updater::verify_minisign(kData, signature, key());
  if (!verified.ok()) return 0;
  check(!vorlo::updater::verify_minisign(std::string(kData) + "x", signature, key()).ok());
  check(!vorlo::updater::verify_minisign(kData, signature, other_key()).ok());

  const auto file = file_of(signature);
  check(file.has_value());
  // The comment is the third line's text, whatever line breaks the file uses.
  const auto [third_start, third_end] = line_span(*file, 2);
  check(std::string_view(*file).substr(third_start, third_end - third_start) == "trusted comment: " + verified.value());
  // The global signature covers the comment: one more byte of it, or one other byte of the global
  // signature (its first Base64 character, which no decoding ignores), and the file is refused.
  std::string longer = *file;
  longer.insert(third_end, "x");
  check(!vorlo::updater::verify_minisign(kData, longer, key()).ok());
  const auto [fourth_start, fourth_end] = line_span(*file, 3);
  const std::size_t first = file->find_first_not_of(" \t\r", fourth_start);
  check(first < fourth_end);
  std::string other_global = *file;
  other_global[first] = other_global[first] == 'A' ? 'B' : 'A';
  check(!vorlo::updater::verify_minisign(kData, other_global, key()).ok());

  if (signature.starts_with("untrusted comment:")) {
    auto again = vorlo::updater::verify_minisign(kData, vorlo::fuzz::base64(signature), key());
    check(again.ok() && again.value() == verified.value());
  }
  return 0;
}
