// Installing a verified package under a journal. The package is unpacked into a staging folder
// beside the installed files (same file system) and synced; then a journal naming every move is
// written and synced; only then do the installed files change, each by one rename that replaces
// it, its original kept as a hard link in the staging folder. A process that dies at any moment
// leaves the journal behind, and recover_install, run at the next start, completes the moves (or
// finishes taking them back after a failure) from what is on disk: each step is a rename or a
// link that either happened or did not, so replaying is safe however often it is cut short.
// Installations and recoveries hold an advisory lock on a file in the install folder, so that a
// second running copy of the application never works on the same folder at the same time.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <utility>

#include <fmt/format.h>

#include "log/log.hpp"
#include "updater/detail/package.hpp"
#include "updater/updater.hpp"

namespace vorlo::updater {
namespace {

namespace fs = std::filesystem;
using detail::kInstalledName;
using detail::kJournalName;
using detail::kStagingPrefix;
using detail::os_error;
using detail::sync_path;

constexpr std::string_view kJournalHead = "vorlo-update-journal 1";
constexpr std::string_view kInstalledHead = "vorlo-update-installed 1";
// The record of the installed version is a few short lines.
constexpr std::size_t kMaxInstalledBytes = 4096;

// The staging folder holds "new" (the unpacked package) and "old" (the originals it replaces).
struct Journal {
  bool forward = true;  // false once a failed installation is being taken back
  std::string staging;  // the staging folder's name in the install folder
  std::vector<fs::path> dirs;  // folders the installation creates, each before what it holds
  struct File {
    fs::path rel;
    bool replaces = false;  // an installed file of this name was there before
  };
  std::vector<File> files;  // in the order they are placed, the executable last
};

std::string journal_text(const Journal& j) {
  std::string t = fmt::format("{}\n{}\nstaging {}\n", kJournalHead, j.forward ? "forward" : "back", j.staging);
  for (const auto& d : j.dirs) t += fmt::format("dir {}\n", d.string());
  for (const auto& f : j.files) t += fmt::format("{} {}\n", f.replaces ? "replace" : "add", f.rel.string());
  return t + "end\n";
}

Expected<Journal, std::string> read_journal(const std::string& text) {
  auto bad = [] { return fail(std::string("the journal of an interrupted installation cannot be read")); };
  std::vector<std::string_view> lines;
  for (std::string_view rest = text; !rest.empty();) {
    auto nl = rest.find('\n');
    if (nl == std::string_view::npos) return bad();  // every line ends, the last one is "end"
    lines.push_back(rest.substr(0, nl));
    rest.remove_prefix(nl + 1);
  }
  if (lines.size() < 4 || lines[0] != kJournalHead || lines.back() != "end") return bad();
  Journal j;
  if (lines[1] != "forward" && lines[1] != "back") return bad();
  j.forward = lines[1] == "forward";
  constexpr std::string_view kStaging = "staging ";
  if (lines[2].substr(0, kStaging.size()) != kStaging) return bad();
  j.staging = std::string(lines[2].substr(kStaging.size()));
  if (j.staging.rfind(kStagingPrefix, 0) != 0 || j.staging.find('/') != std::string::npos) return bad();
  for (std::size_t i = 3; i + 1 < lines.size(); ++i) {
    auto space = lines[i].find(' ');
    if (space == std::string_view::npos) return bad();
    auto kind = lines[i].substr(0, space);
    auto rel = detail::checked_relative(lines[i].substr(space + 1));
    if (!rel.ok()) return bad();
    if (kind == "dir") {
      j.dirs.push_back(*rel);
    } else if (kind == "replace" || kind == "add") {
      j.files.push_back({*rel, kind == "replace"});
    } else {
      return bad();
    }
  }
  return j;
}

bool present(const fs::path& p) {
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0;
}

void run_step(const StepHook& step, std::string_view what) {
  if (step) step(what);
}

// Syncs each folder once.
Expected<void, std::string> sync_all(const std::set<fs::path>& dirs) {
  for (const auto& d : dirs) {
    if (auto ok = sync_path(d); !ok.ok()) return ok;
  }
  return {};
}

// A copy of the original where a hard link cannot be made; renamed into place when complete.
Expected<void, std::string> copy_aside(const fs::path& from, const fs::path& to) {
  const fs::path partial = to.string() + ".partial";
  std::error_code ec;
  fs::copy_file(from, partial, fs::copy_options::overwrite_existing, ec);
  if (ec) return fail(fmt::format("cannot set {} aside: {}", from.string(), ec.message()));
  if (auto ok = sync_path(partial); !ok.ok()) return ok;
  if (::rename(partial.c_str(), to.c_str()) != 0) return fail(fmt::format("cannot set {} aside: {}", from.string(), os_error(errno)));
  return {};
}

Expected<void, std::string> roll_forward(const fs::path& install, const Journal& j, const StepHook& step) {
  const fs::path staged = install / j.staging / "new";
  const fs::path backup = install / j.staging / "old";
  std::set<fs::path> to_sync;
  for (const auto& d : j.dirs) {
    if (::mkdir((install / d).c_str(), 0755) != 0) {
      const int err = errno;
      std::error_code ec;
      if (err != EEXIST || !fs::is_directory(install / d, ec)) {
        return fail(fmt::format("cannot install {}: {}", d.string(), os_error(err)));
      }
    }
    to_sync.insert((install / d).parent_path());
    run_step(step, fmt::format("made {}", d.string()));
  }
  if (auto ok = sync_all(to_sync); !ok.ok()) return ok;

  // The originals are kept before anything replaces them, as links: the installed name stays.
  to_sync = {backup};
  for (const auto& f : j.files) {
    if (!f.replaces || present(backup / f.rel)) continue;
    std::error_code ec;
    fs::create_directories((backup / f.rel).parent_path(), ec);
    if (ec) return fail(fmt::format("cannot set {} aside: {}", f.rel.string(), ec.message()));
    for (fs::path p = (backup / f.rel).parent_path(); p != backup; p = p.parent_path()) to_sync.insert(p);
    if (::link((install / f.rel).c_str(), (backup / f.rel).c_str()) != 0) {
      if (errno != EPERM && errno != EXDEV && errno != EMLINK && errno != ENOTSUP) {
        return fail(fmt::format("cannot set {} aside: {}", f.rel.string(), os_error(errno)));
      }
      if (auto ok = copy_aside(install / f.rel, backup / f.rel); !ok.ok()) return ok;
    }
    run_step(step, fmt::format("kept {}", f.rel.string()));
  }
  if (auto ok = sync_all(to_sync); !ok.ok()) return ok;

  to_sync = {install};
  for (const auto& f : j.files) {
    if (!present(staged / f.rel)) continue;  // placed before an interruption
    if (::rename((staged / f.rel).c_str(), (install / f.rel).c_str()) != 0) {
      return fail(fmt::format("cannot install {}: {}", f.rel.string(), os_error(errno)));
    }
    to_sync.insert((install / f.rel).parent_path());
    run_step(step, fmt::format("placed {}", f.rel.string()));
  }
  return sync_all(to_sync);
}

Expected<void, std::string> roll_back(const fs::path& install, const Journal& j, const StepHook& step) {
  const fs::path staged = install / j.staging / "new";
  const fs::path backup = install / j.staging / "old";
  std::set<fs::path> to_sync = {install};
  for (auto it = j.files.rbegin(); it != j.files.rend(); ++it) {
    if (present(staged / it->rel)) continue;  // never placed
    const fs::path target = install / it->rel;
    if (it->replaces) {
      // Without its kept original the file was restored before an interruption.
      if (present(backup / it->rel) && ::rename((backup / it->rel).c_str(), target.c_str()) != 0) {
        return fail(fmt::format("cannot restore {}: {}", it->rel.string(), os_error(errno)));
      }
    } else if (::unlink(target.c_str()) != 0 && errno != ENOENT) {
      return fail(fmt::format("cannot remove {}: {}", it->rel.string(), os_error(errno)));
    }
    to_sync.insert(target.parent_path());
    run_step(step, fmt::format("restored {}", it->rel.string()));
  }
  for (auto it = j.dirs.rbegin(); it != j.dirs.rend(); ++it) {
    // A folder someone else has put files into since stays.
    if (::rmdir((install / *it).c_str()) == 0) run_step(step, fmt::format("removed {}", it->string()));
    to_sync.erase(install / *it);
    to_sync.insert((install / *it).parent_path());
  }
  return sync_all(to_sync);
}

// The journal goes first: from then on the staging folder is only a leftover.
Expected<void, std::string> finish(const fs::path& install, const Journal& j, const StepHook& step) {
  if (::unlink((install / kJournalName).c_str()) != 0 && errno != ENOENT) {
    return fail(fmt::format("cannot remove the install journal: {}", os_error(errno)));
  }
  if (auto ok = sync_path(install); !ok.ok()) return ok;
  run_step(step, "journal removed");
  std::error_code ec;
  fs::remove_all(install / j.staging, ec);
  return {};
}

// Says in the journal that the installation is being taken back, so that an interruption of the
// roll-back goes on rolling back.
Expected<void, std::string> mark_back(const fs::path& install, Journal& j, const StepHook& step) {
  if (!j.forward) return {};
  Journal back = j;
  back.forward = false;
  if (auto ok = detail::write_file_atomically(install / kJournalName, journal_text(back)); !ok.ok()) return ok;
  j.forward = false;
  run_step(step, "rolling back");
  return {};
}

// Takes a failed or interrupted installation back.
Expected<void, std::string> take_back(const fs::path& install, Journal j, const StepHook& step) {
  if (auto ok = mark_back(install, j, step); !ok.ok()) return ok;
  if (auto ok = roll_back(install, j, step); !ok.ok()) return ok;
  return finish(install, j, step);
}

// What the journal on disk says now: true for "forward", false for "back", none when it is gone
// or cannot be read.
std::optional<bool> journal_direction(const fs::path& install) {
  std::ifstream in(install / kJournalName, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto j = read_journal(text);
  if (!j.ok()) return std::nullopt;
  return j->forward;
}

std::mutex& install_mutex() {
  static std::mutex m;
  return m;
}

// An advisory lock (flock) on kLockName in the install folder, released when it is closed (or
// the process dies). Within one process install_mutex() comes first: flock locks belong to an
// open file, so two threads would shut each other out.
class FolderLock {
 public:
  FolderLock() = default;
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  FolderLock(FolderLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  ~FolderLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  // Another process holds the folder.
  bool busy() const { return fd_ < 0; }

  static Expected<FolderLock, std::string> take(const fs::path& install) {
    const fs::path path = install / detail::kLockName;
    FolderLock lock;
    lock.fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (lock.fd_ < 0) return fail(fmt::format("cannot lock {}: {}", install.string(), os_error(errno)));
    while (::flock(lock.fd_, LOCK_EX | LOCK_NB) != 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(std::exchange(lock.fd_, -1));
      if (err == EWOULDBLOCK) return lock;
      return fail(fmt::format("cannot lock {}: {}", install.string(), os_error(err)));
    }
    return lock;
  }

 private:
  int fd_ = -1;
};

// What a start-up recovery would have to look at: a journal, its temporary or a staging folder.
bool has_leftovers(const fs::path& install) {
  if (present(install / kJournalName) || present(install / (std::string(kJournalName) + ".tmp"))) return true;
  std::error_code ec;
  for (fs::directory_iterator it(install, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().filename().string().starts_with(kStagingPrefix)) return true;
  }
  return false;
}

// The executable's identity as the record of the installed version keeps it.
std::optional<std::string> executable_identity(const fs::path& exe) {
  struct stat st;
  if (::lstat(exe.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return fmt::format("{} {} {} {}", static_cast<std::uint64_t>(st.st_ino), static_cast<std::int64_t>(st.st_size),
                     static_cast<std::int64_t>(st.st_mtim.tv_sec), static_cast<std::int64_t>(st.st_mtim.tv_nsec));
}

// The record of the installed version, staged beside the package's files so that the journal
// places it, or takes it back, with them. It names the executable it came with (a rename keeps
// a file's identity): once that file is replaced by other means the record no longer counts.
Expected<void, std::string> stage_installed_record(const fs::path& staged, std::string_view version) {
  auto identity = executable_identity(staged / kExecutableName);
  if (!identity) return fail(fmt::format("the package has no executable {}", kExecutableName));
  return detail::write_file_atomically(staged / kInstalledName,
                                       fmt::format("{}\nversion {}\nexecutable {}\n", kInstalledHead, version, *identity));
}

// Removes the staging folder unless a journal has taken it over.
struct Staging {
  fs::path dir;
  bool journalled = false;
  ~Staging() {
    if (dir.empty() || journalled) return;
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

// What the installation will do, checked against the install folder before anything changes: the
// package's files and the record of the installed version.
Expected<Journal, std::string> plan(const fs::path& install, const std::string& staging,
                                    const detail::Unpacked& unpacked) {
  Journal j;
  j.staging = staging;
  std::set<fs::path> new_dirs;
  std::vector<fs::path> files = unpacked.files;
  files.emplace_back(kInstalledName);
  for (const auto& rel : files) {
    fs::path at;
    for (auto part = rel.begin(); std::next(part) != rel.end(); ++part) {
      at /= *part;
      std::error_code ec;
      if (!present(install / at)) {
        new_dirs.insert(at);
      } else if (!new_dirs.count(at) && !fs::is_directory(install / at, ec)) {
        return fail(fmt::format("cannot install {}: {} is not a folder", rel.string(), at.string()));
      }
    }
    struct stat st;
    const bool replaces = ::lstat((install / rel).c_str(), &st) == 0;
    if (replaces && S_ISDIR(st.st_mode)) return fail(fmt::format("cannot install {}: a folder is in the way", rel.string()));
    j.files.push_back({rel, replaces});
  }
  j.dirs.assign(new_dirs.begin(), new_dirs.end());
  // With the executable placed last, a new executable means a complete new install.
  std::stable_partition(j.files.begin(), j.files.end(), [](const Journal::File& f) { return f.rel != kExecutableName; });
  return j;
}

Expected<Recovery, std::string> recover_locked(const fs::path& install_dir, const StepHook& step);

}  // namespace

Expected<void, std::string> install_package(std::string_view archive, const fs::path& install_dir,
                                            std::string_view version, const StepHook& step) {
  std::lock_guard lock(install_mutex());
  std::error_code ec;
  if (!fs::is_directory(install_dir, ec)) return fail(fmt::format("the install folder {} does not exist", install_dir.string()));
  auto to_install = parse_version(version);
  if (!to_install) return fail(fmt::format("{} is not a version", version));
  auto folder = FolderLock::take(install_dir);
  if (!folder.ok()) return fail(folder.error());
  if (folder->busy()) return fail(fmt::format("another copy of the application is updating {}", install_dir.string()));
  if (auto recovered = recover_locked(install_dir, {}); !recovered.ok()) {
    return fail(fmt::format("an interrupted installation cannot be repaired: {}", recovered.error()));
  }
  // An installation waiting for its restart is the floor: nothing older or equal goes over it.
  if (auto installed = installed_version(install_dir)) {
    if (compare_versions(*to_install, *parse_version(*installed)) <= 0) {
      return fail(fmt::format("version {} is not higher than the installed {}", version, *installed));
    }
  }

  std::string pattern = (install_dir / (std::string(kStagingPrefix) + "XXXXXX")).string();
  if (!mkdtemp(pattern.data())) return fail(fmt::format("cannot write to {}: {}", install_dir.string(), os_error(errno)));
  Staging staging{fs::path(pattern)};
  const fs::path staged = staging.dir / "new";
  fs::create_directory(staged, ec);
  if (!ec) fs::create_directory(staging.dir / "old", ec);
  if (ec) return fail(fmt::format("cannot write to {}: {}", install_dir.string(), ec.message()));
  auto unpacked = detail::unpack_package(archive, staged);
  if (!unpacked.ok()) return fail(unpacked.error());
  if (auto ok = sync_path(staging.dir); !ok.ok()) return ok;
  run_step(step, "unpacked");

  struct stat st;
  if (std::find(unpacked->files.begin(), unpacked->files.end(), fs::path(kExecutableName)) == unpacked->files.end() ||
      ::stat((staged / kExecutableName).c_str(), &st) != 0 || !(st.st_mode & S_IXUSR)) {
    return fail(fmt::format("the package has no executable {}", kExecutableName));
  }
  if (auto ok = stage_installed_record(staged, version); !ok.ok()) return ok;
  auto journal = plan(install_dir, staging.dir.filename().string(), *unpacked);
  if (!journal.ok()) return fail(journal.error());

  if (auto ok = detail::write_file_atomically(install_dir / kJournalName, journal_text(*journal)); !ok.ok()) return ok;
  staging.journalled = true;
  run_step(step, "journal written");

  auto placed = roll_forward(install_dir, *journal, step);
  if (!placed.ok()) {
    if (auto marked = mark_back(install_dir, *journal, step); !marked.ok()) {
      // The files stay as they are: what the next start does follows from the journal on disk.
      if (journal_direction(install_dir).value_or(true)) {
        return fail(fmt::format("{}; the journal cannot be turned back ({}), so the next start completes the "
                                "installation, or puts the old install back if it cannot",
                                placed.error(), marked.error()));
      }
      journal->forward = false;  // it reads "back" all the same
    }
    if (auto back = take_back(install_dir, *journal, step); !back.ok()) {
      return fail(fmt::format("{}; the old install is put back at the next start ({})", placed.error(), back.error()));
    }
    return fail(placed.error());
  }
  return finish(install_dir, *journal, step);
}

Expected<Recovery, std::string> recover_install(const fs::path& install_dir, const StepHook& step) {
  std::lock_guard lock(install_mutex());
  // Nothing to look at: the folder is not touched (it may well be read-only).
  if (!has_leftovers(install_dir)) return Recovery::Nothing;
  auto folder = FolderLock::take(install_dir);
  if (!folder.ok()) {
    log::error(kTarget, "yarım kalan güncelleme onarılamadı", {{"error", folder.error()}});
    return fail(folder.error());
  }
  if (folder->busy()) {
    log::info(kTarget, "kurulum klasörü başka bir süreçte güncelleniyor, dokunulmadı");
    return Recovery::Busy;
  }
  return recover_locked(install_dir, step);
}

std::optional<std::string> installed_version(const fs::path& install_dir) {
  const fs::path path = install_dir / kInstalledName;
  std::string text;
  {
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    char buffer[kMaxInstalledBytes + 1];
    for (;;) {
      ssize_t n = ::read(fd, buffer, sizeof buffer - text.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      text.append(buffer, static_cast<std::size_t>(n));
      if (text.size() > kMaxInstalledBytes) break;
    }
    ::close(fd);
  }
  if (text.size() > kMaxInstalledBytes) return std::nullopt;
  // "<head>\nversion <v>\nexecutable <identity>\n", nothing else.
  std::vector<std::string_view> lines;
  for (std::string_view rest = text; !rest.empty();) {
    auto nl = rest.find('\n');
    if (nl == std::string_view::npos) return std::nullopt;
    lines.push_back(rest.substr(0, nl));
    rest.remove_prefix(nl + 1);
  }
  constexpr std::string_view kVersion = "version ", kExecutable = "executable ";
  if (lines.size() != 3 || lines[0] != kInstalledHead || !lines[1].starts_with(kVersion) ||
      !lines[2].starts_with(kExecutable)) {
    return std::nullopt;
  }
  const std::string_view version = lines[1].substr(kVersion.size());
  if (!parse_version(version)) return std::nullopt;
  auto identity = executable_identity(install_dir / kExecutableName);
  if (!identity || lines[2].substr(kExecutable.size()) != *identity) return std::nullopt;
  return std::string(version);
}

namespace {

Expected<Recovery, std::string> recover_locked(const fs::path& install_dir, const StepHook& step) {
  Recovery outcome = Recovery::Nothing;
  const fs::path journal_path = install_dir / kJournalName;
  ::unlink((journal_path.string() + ".tmp").c_str());  // a journal never written whole
  if (present(journal_path)) {
    std::ifstream in(journal_path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto journal = read_journal(text);
    if (!journal.ok()) {
      log::error(kTarget, "yarım kalan güncelleme onarılamadı", {{"error", journal.error()}});
      return fail(journal.error());
    }
    Expected<void, std::string> done;
    if (journal->forward) {
      done = roll_forward(install_dir, *journal, step);
      if (done.ok()) {
        done = finish(install_dir, *journal, step);
        outcome = Recovery::Completed;
      } else {
        log::warn(kTarget, "yarım kalan güncelleme tamamlanamadı", {{"error", done.error()}});
      }
    }
    if (outcome != Recovery::Completed) {
      done = take_back(install_dir, *journal, step);
      outcome = Recovery::RolledBack;
    }
    if (!done.ok()) {
      log::error(kTarget, "yarım kalan güncelleme onarılamadı", {{"error", done.error()}});
      return fail(done.error());
    }
    log::info(kTarget, outcome == Recovery::Completed ? "yarım kalan güncelleme tamamlandı" : "yarım kalan güncelleme geri alındı");
  }

  // Staging folders without a journal are what an installation cut short before its journal left.
  std::error_code ec;
  std::vector<fs::path> leftovers;
  for (fs::directory_iterator it(install_dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().filename().string().starts_with(kStagingPrefix)) leftovers.push_back(it->path());
  }
  for (const auto& dir : leftovers) {
    fs::remove_all(dir, ec);
    if (ec) return fail(fmt::format("cannot remove {}: {}", dir.string(), ec.message()));
    run_step(step, "removed a leftover");
  }
  if (!leftovers.empty() && outcome == Recovery::Nothing) {
    log::info(kTarget, "yarım kalan güncellemenin artıkları silindi");
    outcome = Recovery::Cleaned;
  }
  return outcome;
}

}  // namespace
}  // namespace vorlo::updater
