// Start-up recovery on an arbitrary install journal: it completes, rolls back or refuses, and
// touches nothing outside the install folder; a journal it acted on is gone afterwards.
//
// Speed: the install folder is built once and built again only after a recovery that may have
// acted on it. Most inputs are journals that cannot be read, which recovery refuses before it
// touches anything, so they cost a journal write, the recovery's own reads and the checks.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "scratch_dir.hpp"
#include "updater/updater.hpp"

namespace fs = std::filesystem;

namespace {

// What recovery answers for a journal it cannot read, before it acts on anything.
constexpr std::string_view kUnreadable = "the journal of an interrupted installation cannot be read";

void check(bool ok) {
  if (!ok) std::abort();
}

void make_dir(const fs::path& p) { check(::mkdir(p.c_str(), 0700) == 0); }

void put(const fs::path& p, std::string_view text) {
  const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  check(fd >= 0);
  check(::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()));
  ::close(fd);
}

bool holds(const fs::path& p, std::string_view text) {
  const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buf[64];
  const ssize_t n = ::read(fd, buf, sizeof buf);
  ::close(fd);
  return n >= 0 && std::string_view(buf, static_cast<std::size_t>(n)) == text;
}

// An install with one interrupted installation's staging folder, and a file beside it.
void build(const fs::path& outer, const fs::path& install) {
  std::error_code ec;
  fs::remove_all(outer, ec);
  make_dir(outer);
  make_dir(install);
  make_dir(install / "lib");
  make_dir(install / ".vorlo-update-1");
  make_dir(install / ".vorlo-update-1" / "new");
  make_dir(install / ".vorlo-update-1" / "new" / "lib");
  make_dir(install / ".vorlo-update-1" / "old");
  make_dir(install / ".vorlo-update-1" / "old" / "lib");
  put(install / "vorlo-wallet-desktop", "old executable");
  put(install / "lib" / "page.bin", "old page");
  put(install / ".vorlo-update-1" / "new" / "vorlo-wallet-desktop", "new executable");
  put(install / ".vorlo-update-1" / "new" / "lib" / "page.bin", "new page");
  put(install / ".vorlo-update-1" / "old" / "lib" / "page.bin", "old page");
  put(outer / "outside", "untouched");
}

// Only the install folder and the file beside it are in `outer`.
bool outer_as_built(const fs::path& outer) {
  DIR* dir = ::opendir(outer.c_str());
  if (dir == nullptr) return false;
  bool ok = true;
  while (const dirent* e = ::readdir(dir)) {
    const std::string_view name = e->d_name;
    ok = ok && (name == "." || name == ".." || name == "install" || name == "outside");
  }
  ::closedir(dir);
  return ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fs::path outer = vorlo::fuzz::scratch_dir() / "run";
  static const fs::path install = outer / "install";
  static bool built = false;
  if (!built) build(outer, install);
  put(install / ".vorlo-update.journal", std::string_view(reinterpret_cast<const char*>(data), size));

  auto recovered = vorlo::updater::recover_install(install);
  check(holds(outer / "outside", "untouched"));
  check(outer_as_built(outer));
  check(!(recovered.ok() && fs::exists(install / ".vorlo-update.journal")));
  built = !recovered.ok() && recovered.error() == kUnreadable;
  return 0;
}
