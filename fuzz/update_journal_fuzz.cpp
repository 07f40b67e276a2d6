// Start-up recovery on an arbitrary install journal: it completes, rolls back or refuses, and
// touches nothing outside the install folder; a journal it acted on is gone afterwards.
//
// Speed: the install folder is built once and built again only after a recovery that may have
// acted on it. Most inputs are journals that cannot be read, which recovery refuses before it
// touches anything, so they cost a journal write, the recovery's own reads and the checks. The
// checks hold their paths and the outer folder open across inputs: a path built or a folder
// opened per input cost more than the system calls that check.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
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

// Only the install folder and the file beside it are in `outer`, read through `dir_fd` (the
// folder, open from its build on): rewound and read with getdents64, with no DIR buffer to
// allocate per input. A folder replaced under the same name shows as a different inode.
bool outer_as_built(int dir_fd, const fs::path& outer) {
  struct stat by_fd, by_name;
  if (::fstat(dir_fd, &by_fd) != 0 || ::lstat(outer.c_str(), &by_name) != 0 || by_fd.st_ino != by_name.st_ino ||
      by_fd.st_dev != by_name.st_dev || ::lseek(dir_fd, 0, SEEK_SET) != 0)
    return false;
  alignas(8) char buf[4096];
  for (;;) {
    const long n = ::syscall(SYS_getdents64, dir_fd, buf, sizeof buf);
    if (n < 0) return false;
    if (n == 0) return true;
    for (long at = 0; at < n;) {
      // struct linux_dirent64: ino (8), off (8), reclen (2), type (1), name.
      unsigned short reclen;
      std::memcpy(&reclen, buf + at + 16, sizeof reclen);
      const std::string_view name(buf + at + 19);
      if (name != "." && name != ".." && name != "install" && name != "outside") return false;
      at += reclen;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fs::path outer = vorlo::fuzz::scratch_dir() / "run";
  static const fs::path install = outer / "install";
  static const fs::path journal = install / ".vorlo-update.journal";
  static const fs::path outside = outer / "outside";
  static int outer_fd = -1;
  static bool built = false;
  if (!built) {
    if (outer_fd >= 0) ::close(outer_fd);
    build(outer, install);
    outer_fd = ::open(outer.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    check(outer_fd >= 0);
  }
  put(journal, std::string_view(reinterpret_cast<const char*>(data), size));

  auto recovered = vorlo::updater::recover_install(install);
  check(holds(outside, "untouched"));
  check(outer_as_built(outer_fd, outer));
  struct stat st;
  check(!(recovered.ok() && ::stat(journal.c_str(), &st) == 0));
  built = !recovered.ok() && recovered.error() == kUnreadable;
  return 0;
}
