// Start-up recovery on an arbitrary install journal: it completes, rolls back or refuses, and
// touches nothing outside the install folder; a journal it acted on is gone afterwards.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>

#include "scratch_dir.hpp"
#include "updater/updater.hpp"

namespace fs = std::filesystem;

namespace {

void put(const fs::path& p, std::string_view text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path outer = vorlo::fuzz::scratch_dir() / "run";
  const fs::path install = outer / "install";
  std::error_code ec;
  fs::remove_all(outer, ec);
  // An install with one interrupted installation's staging folder, and a file beside it.
  put(install / "vorlo-wallet-desktop", "old executable");
  put(install / "lib" / "page.bin", "old page");
  put(install / ".vorlo-update-1" / "new" / "vorlo-wallet-desktop", "new executable");
  put(install / ".vorlo-update-1" / "new" / "lib" / "page.bin", "new page");
  put(install / ".vorlo-update-1" / "old" / "lib" / "page.bin", "old page");
  put(outer / "outside", "untouched");
  put(install / ".vorlo-update.journal", std::string_view(reinterpret_cast<const char*>(data), size));

  auto recovered = vorlo::updater::recover_install(install);
  if (read(outer / "outside") != "untouched") std::abort();
  for (const auto& e : fs::directory_iterator(outer)) {
    if (e.path() != install && e.path() != outer / "outside") std::abort();
  }
  if (recovered.ok() && fs::exists(install / ".vorlo-update.journal")) std::abort();
  fs::remove_all(outer, ec);
  return 0;
}
