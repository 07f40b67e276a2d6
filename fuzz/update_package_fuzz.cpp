// The updater's package unpacker on arbitrary bytes: it fails or unpacks, and whatever it writes
// stays below the folder it was given, as plain files and folders, each one it lists present, none
// of them named like the updater's own files.

#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "scratch_dir.hpp"
#include "updater/detail/package.hpp"

namespace fs = std::filesystem;

namespace {

bool plain_below(const fs::path& p, mode_t type) {
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == type;
}

bool own_name(const fs::path& rel) {
  for (const auto& part : rel) {
    if (part.string().starts_with(vorlo::updater::detail::kOwnPrefix)) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path outer = vorlo::fuzz::scratch_dir() / "run";
  const fs::path into = outer / "into";
  std::error_code ec;
  fs::remove_all(outer, ec);
  fs::create_directories(into);

  auto unpacked = vorlo::updater::detail::unpack_package(
      std::string_view(reinterpret_cast<const char*>(data), size), into);
  if (unpacked.ok()) {
    for (const auto& d : unpacked->dirs) {
      if (d.is_absolute() || !plain_below(into / d, S_IFDIR)) std::abort();
    }
    for (const auto& f : unpacked->files) {
      if (f.is_absolute() || !plain_below(into / f, S_IFREG)) std::abort();
    }
  }
  // Nothing beside the folder, nothing but plain files and folders in it.
  for (const auto& e : fs::directory_iterator(outer)) {
    if (e.path() != into) std::abort();
  }
  for (const auto& e : fs::recursive_directory_iterator(into)) {
    if (!e.is_regular_file() && !e.is_directory()) std::abort();
    if (e.is_symlink()) std::abort();
    if (own_name(e.path().lexically_relative(into))) std::abort();
  }
  fs::remove_all(outer, ec);
  return 0;
}
