// The record of the installed version on arbitrary text, beside an executable: the reader answers
// nothing, or a version that is one and that the record names in exactly the written form, with
// nothing before or after it. "@ID@" in the input stands for the executable's identity (inode,
// size, modification time), so that seeds can name the real file.

#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

#include <fmt/format.h>

#include "scratch_dir.hpp"
#include "updater/updater.hpp"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path install = vorlo::fuzz::scratch_dir() / "install";
  std::error_code ec;
  fs::remove_all(install, ec);
  fs::create_directories(install);
  const fs::path exe = install / std::string(vorlo::updater::kExecutableName);
  std::ofstream(exe, std::ios::binary) << "an executable";
  struct stat st;
  if (::lstat(exe.c_str(), &st) != 0) std::abort();
  const std::string identity = fmt::format("{} {} {} {}", static_cast<std::uint64_t>(st.st_ino),
                                           static_cast<std::int64_t>(st.st_size), static_cast<std::int64_t>(st.st_mtim.tv_sec),
                                           static_cast<std::int64_t>(st.st_mtim.tv_nsec));
  std::string text(reinterpret_cast<const char*>(data), size);
  for (auto at = text.find("@ID@"); at != std::string::npos; at = text.find("@ID@", at + identity.size())) {
    text.replace(at, 4, identity);
  }
  std::ofstream(install / ".vorlo-update.installed", std::ios::binary) << text;

  auto version = vorlo::updater::installed_version(install);
  if (version) {
    if (!vorlo::updater::parse_version(*version)) std::abort();
    if (text != fmt::format("vorlo-update-installed 1\nversion {}\nexecutable {}\n", *version, identity)) std::abort();
  }
  fs::remove_all(install, ec);
  return 0;
}
