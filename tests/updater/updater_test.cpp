#include <gtest/gtest.h>

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <future>
#include <thread>
#include <iterator>
#include <random>

#include <fmt/format.h>

#include <boost/asio/buffer.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#if defined(__SANITIZE_ADDRESS__)
#define VORLO_HEAP_HOOKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VORLO_HEAP_HOOKS 1
#endif
#endif
#ifdef VORLO_HEAP_HOOKS
#include <sanitizer/allocator_interface.h>
#endif

#include "command.hpp"
#include "fake_backend.hpp"
#include "temp_home.hpp"
#include "updater/updater.hpp"

namespace vorlo::updater {
namespace {

namespace fs = std::filesystem;
using testing::call_command;
using testing::FakeBackend;
using testing::FakeShell;
using testing::Reply;

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_file(const fs::path& p, std::string_view text, bool executable = false) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
  if (executable) fs::permissions(p, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
}

int run(const std::string& command) { return std::system(command.c_str()); }

// One entry of an archive made with libarchive's writer: a plain file unless `type` says otherwise.
struct Entry {
  std::string name;
  std::string content = {};
  unsigned perm = 0644;
  unsigned type = AE_IFREG;
  std::string link = {};  // a symbolic link's target, or a hard link's source with `hardlink`
  bool hardlink = false;
};

// A gzip tar (pax) archive of `entries`, built in memory.
std::string tar_gz(const std::vector<Entry>& entries) {
  std::string out;
  archive* a = archive_write_new();
  archive_write_add_filter_gzip(a);
  archive_write_set_format_pax_restricted(a);
  archive_write_set_bytes_in_last_block(a, 1);
  auto write_cb = [](archive*, void* user, const void* data, size_t n) -> la_ssize_t {
    static_cast<std::string*>(user)->append(static_cast<const char*>(data), n);
    return static_cast<la_ssize_t>(n);
  };
  EXPECT_EQ(archive_write_open(a, &out, nullptr, write_cb, nullptr), ARCHIVE_OK);
  for (const auto& e : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.name.c_str());
    archive_entry_set_filetype(entry, e.type);
    archive_entry_set_perm(entry, e.perm);
    if (e.hardlink) {
      archive_entry_set_hardlink(entry, e.link.c_str());
    } else if (!e.link.empty()) {
      archive_entry_set_symlink(entry, e.link.c_str());
    }
    if (e.type == AE_IFCHR) archive_entry_set_rdev(entry, makedev(1, 3));
    archive_entry_set_size(entry, e.type == AE_IFREG && !e.hardlink ? static_cast<la_int64_t>(e.content.size()) : 0);
    EXPECT_EQ(archive_write_header(a, entry), ARCHIVE_OK) << e.name;
    if (e.type == AE_IFREG && !e.content.empty()) archive_write_data(a, e.content.data(), e.content.size());
    archive_entry_free(entry);
  }
  archive_write_close(a);
  archive_write_free(a);
  return out;
}

// A scratch folder with a minisign key pair made by Debian's minisign command.
class Scratch {
 public:
  Scratch() {
    std::random_device rd;
    root_ = fs::temp_directory_path() / ("vorlo-updater-" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(root_);
  }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  const fs::path& root() const { return root_; }

  // The Base64 of the public-key file, as the configuration holds it.
  std::string make_key(const std::string& name) {
    const auto pub = root_ / (name + ".pub");
    const auto sec = root_ / (name + ".key");
    EXPECT_EQ(run("minisign -G -W -p '" + pub.string() + "' -s '" + sec.string() + "' >/dev/null"), 0);
    std::string text = read_file(pub);
    return base64(text);
  }
  // The signature file's text with `comment` as its trusted comment; `legacy` signs the data
  // itself instead of its hash.
  std::string sign(const std::string& key, const fs::path& file, const std::string& comment, bool legacy = false) {
    const auto sig = root_ / "out.minisig";
    EXPECT_EQ(run("minisign -S " + std::string(legacy ? "-l " : "") + "-s '" + (root_ / (key + ".key")).string() +
                  "' -m '" + file.string() + "' -x '" + sig.string() + "' -t '" + comment + "' >/dev/null"),
              0);
    return read_file(sig);
  }
  // A package of `files` (relative path -> content); the executable gets its x bit.
  static std::string package(const std::map<std::string, std::string>& files) {
    std::vector<Entry> entries;
    for (const auto& [rel, text] : files) entries.push_back({"./" + rel, text, rel == kExecutableName ? 0755u : 0644u});
    return tar_gz(entries);
  }

  static std::string base64(std::string_view text) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    for (; i + 2 < text.size(); i += 3) {
      unsigned v = (static_cast<unsigned char>(text[i]) << 16) | (static_cast<unsigned char>(text[i + 1]) << 8) |
                   static_cast<unsigned char>(text[i + 2]);
      for (int s = 18; s >= 0; s -= 6) out.push_back(kAlphabet[(v >> s) & 63]);
    }
    if (i < text.size()) {
      unsigned v = static_cast<unsigned char>(text[i]) << 16;
      if (i + 1 < text.size()) v |= static_cast<unsigned char>(text[i + 1]) << 8;
      out.push_back(kAlphabet[(v >> 18) & 63]);
      out.push_back(kAlphabet[(v >> 12) & 63]);
      out.push_back(i + 1 < text.size() ? kAlphabet[(v >> 6) & 63] : '=');
      out.push_back('=');
    }
    return out;
  }

 private:
  fs::path root_;
};

// Every file and folder below `dir` (folders as "<dir>"), by relative path, but for the lock and
// the record of the installed version that the updater keeps there (installed_version reads it).
std::map<std::string, std::string> tree(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    const auto rel = e.path().lexically_relative(dir).string();
    if (rel == ".vorlo-update.lock" || rel == ".vorlo-update.installed") continue;
    out[rel] = e.is_directory() ? "<dir>" : read_file(e.path());
  }
  return out;
}

TEST(UpdaterVersion, OnlyAHigherVersionIsOffered) {
  struct Case {
    const char* offered;
    const char* current;
    bool offered_as_update;
  } cases[] = {
      {"0.1.7", "0.1.6", true},       {"0.1.6", "0.1.6", false},       {"0.1.5", "0.1.6", false},
      {"0.2.0", "0.1.16", true},      {"0.1.10", "0.1.9", true},       {"1.0.0", "0.99.99", true},
      {"0.1.7-beta.1", "0.1.6", true}, {"0.1.6-beta.1", "0.1.6", false}, {"0.1.6", "0.1.6-rc.2", true},
      {"0.1.6-rc.10", "0.1.6-rc.9", true}, {"v0.1.7", "0.1.6", true},  {"0.1.7+build.5", "0.1.7", false},
  };
  for (const auto& c : cases) {
    std::string manifest = std::string(R"({"version":")") + c.offered +
                           R"(","platforms":{"linux-x86_64":{"url":"http://x/p","signature":"s"}}})";
    auto r = read_manifest(manifest, kPlatformKey, c.current);
    ASSERT_TRUE(r.ok()) << c.offered << ": " << r.error();
    EXPECT_EQ(r->has_value(), c.offered_as_update) << c.offered << " against " << c.current;
  }
  for (const char* bad : {"1.2", "1.2.3.4", "01.2.3", "1.2.x", "", "1.2.3-", "1.2.3-a..b", "1.0.0-rc.01", "1.0.0-00"}) {
    EXPECT_FALSE(parse_version(bad)) << bad;
  }
  // Identifiers that are not all digits may start with a zero; a lone zero is a number.
  for (const char* good : {"1.0.0-0", "1.0.0-rc.0", "1.0.0-0a", "1.0.0-rc.0-1"}) EXPECT_TRUE(parse_version(good)) << good;
  auto leading_zero = read_manifest(R"({"version":"1.0.0-rc.01","platforms":{"linux-x86_64":{"url":"u","signature":"s"}}})",
                                    kPlatformKey, "1.0.0-rc.2");
  ASSERT_FALSE(leading_zero.ok());
  EXPECT_EQ(leading_zero.error(), "the release manifest's version 1.0.0-rc.01 is not a version");
}

TEST(UpdaterManifest, DatesNotesAndRefusals) {
  struct DateCase {
    const char* rfc3339;
    const char* shown;
  } dates[] = {
      {"2026-12-14T09:05:00Z", "2026-12-14 9:05:00.0 +00:00:00"},
      {"2026-12-14T21:05:09.250Z", "2026-12-14 21:05:09.25 +00:00:00"},
      {"2026-01-02T00:00:00.000+03:30", "2026-01-02 0:00:00.0 +03:30:00"},
      {"2026-01-02 10:11:12-05:00", "2026-01-02 10:11:12.0 -05:00:00"},
  };
  for (const auto& d : dates) EXPECT_EQ(format_pub_date(d.rfc3339).value_or("none"), d.shown) << d.rfc3339;
  for (const char* bad : {"2026-12-14", "2026-12-14T09:05:00", "2026-13-14T09:05:00Z", "yesterday"}) {
    EXPECT_FALSE(format_pub_date(bad)) << bad;
  }

  // Without notes and date both keys are still there, as null.
  auto bare = read_manifest(R"({"version":"0.2.0","platforms":{"linux-x86_64":{"url":"https://h/p.tar.gz","signature":"s"}}})",
                            kPlatformKey, "0.1.6");
  ASSERT_TRUE(bare.ok() && bare->has_value());
  EXPECT_EQ(update_info_json(**bare).dump(), R"({"version":"0.2.0","currentVersion":"0.1.6","notes":null,"date":null})");
  auto full = read_manifest(
      R"({"version":"0.2.0","notes":"Fixes","pub_date":"2026-12-14T09:05:00Z","platforms":{"linux-x86_64":{"url":"u","signature":"s"}}})",
      kPlatformKey, "0.1.6");
  ASSERT_TRUE(full.ok() && full->has_value());
  EXPECT_EQ(update_info_json(**full).dump(),
            R"({"version":"0.2.0","currentVersion":"0.1.6","notes":"Fixes","date":"2026-12-14 9:05:00.0 +00:00:00"})");

  for (const char* bad : {"[]", "not json", R"({"platforms":{}})", R"({"version":"0.2.0"})",
                          R"({"version":"0.2.0","platforms":{"darwin-aarch64":{"url":"u","signature":"s"}}})",
                          R"({"version":"0.2.0","platforms":{"linux-x86_64":{"url":"u"}}})"}) {
    EXPECT_FALSE(read_manifest(bad, kPlatformKey, "0.1.6").ok()) << bad;
  }
}

TEST(UpdaterProgress, EventsPerStepAndAtTheKnownTotal) {
  struct Case {
    const char* name;
    std::uint64_t size;
    std::uint64_t chunk;
    bool total_known;
    std::vector<std::uint64_t> reported;
  } cases[] = {
      {"exactly one step with total", 262144, 16384, true, {262144}},
      {"less than a step with total", 100000, 16384, true, {100000}},
      {"one large chunk", 600000, 600000, false, {600000}},
      {"a million without total", 1000000, 1024, false, {262144, 524288, 786432}},
      {"a million with total", 1000000, 1024, true, {262144, 524288, 786432, 1000000}},
  };
  for (const auto& c : cases) {
    ProgressCounter counter;
    std::vector<std::uint64_t> reported;
    for (std::uint64_t sent = 0; sent < c.size; sent += c.chunk) {
      auto n = std::min(c.chunk, c.size - sent);
      if (auto due = counter.on_chunk(n, c.total_known ? std::optional<std::uint64_t>(c.size) : std::nullopt)) {
        reported.push_back(*due);
      }
    }
    EXPECT_EQ(reported, c.reported) << c.name;
  }
  EXPECT_EQ(progress_json(5, std::nullopt).dump(), R"({"downloaded":5,"total":null})");
}

TEST(UpdaterSignature, MinisignPackagesAreCheckedAgainstTheConfiguredKey) {
  Scratch s;
  const std::string key = s.make_key("release");
  const std::string other = s.make_key("other");
  const fs::path file = s.root() / "package.tar.gz";
  write_file(file, "the package's bytes");

  for (bool legacy : {false, true}) {
    const std::string sig = s.sign("release", file, "vorlo test", legacy);
    // The verified trusted comment is the answer.
    EXPECT_EQ(verify_minisign("the package's bytes", sig, key).value(), "vorlo test") << legacy;
    // The manifest may carry the signature file as Base64.
    EXPECT_TRUE(verify_minisign("the package's bytes", Scratch::base64(sig), key).ok()) << legacy;
    auto tampered = verify_minisign("the package's bytez", sig, key);
    ASSERT_FALSE(tampered.ok());
    EXPECT_EQ(tampered.error(), "the signature does not match the package");
    auto foreign = verify_minisign("the package's bytes", sig, other);
    ASSERT_FALSE(foreign.ok());
    EXPECT_EQ(foreign.error(), "the signature was made with another key");
    // A trusted comment that was changed after signing is refused.
    std::string swapped = sig;
    swapped.replace(swapped.find("vorlo test"), 10, "vorlo fake");
    EXPECT_FALSE(verify_minisign("the package's bytes", swapped, key).ok()) << legacy;
  }
  EXPECT_FALSE(verify_minisign("x", "garbage", key).ok());
  EXPECT_FALSE(verify_minisign("x", s.sign("release", file, "vorlo test"), "bm90IGEga2V5").ok());
}

TEST(UpdaterInstall, ReplacesTheInstalledFilesOrLeavesThemUntouched) {
  Scratch s;
  const fs::path install = s.root() / "install";
  write_file(install / "vorlo-wallet-desktop", "old build", true);
  write_file(install / "share/readme.txt", "old readme");
  write_file(install / "keep.txt", "not in the package");

  auto ok = install_package(s.package({{"vorlo-wallet-desktop", "new build"}, {"share/readme.txt", "new readme"},
                                       {"share/icons/v.png", "png"}}),
                            install, "0.1.7");
  ASSERT_TRUE(ok.ok()) << ok.error();
  EXPECT_EQ(read_file(install / "vorlo-wallet-desktop"), "new build");
  EXPECT_EQ(fs::status(install / "vorlo-wallet-desktop").permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
  EXPECT_EQ(read_file(install / "share/readme.txt"), "new readme");
  EXPECT_EQ(read_file(install / "share/icons/v.png"), "png");
  EXPECT_EQ(read_file(install / "keep.txt"), "not in the package");

  // A file that would replace a folder: refused before anything moves.
  fs::create_directories(install / "zz/taken");
  auto clash = install_package(s.package({{"vorlo-wallet-desktop", "newer build"}, {"zz", "a file"}}), install, "0.1.8");
  ASSERT_FALSE(clash.ok());
  EXPECT_EQ(read_file(install / "vorlo-wallet-desktop"), "new build");
  EXPECT_TRUE(fs::is_directory(install / "zz/taken"));

  EXPECT_FALSE(install_package(s.package({{"readme.txt", "no executable"}}), install, "0.1.8").ok());
  EXPECT_FALSE(install_package("not an archive", install, "0.1.8").ok());
  EXPECT_EQ(read_file(install / "vorlo-wallet-desktop"), "new build");
  // No staging folder is left behind.
  for (const auto& e : fs::directory_iterator(install)) EXPECT_NE(e.path().filename().string().rfind(".vorlo-update-", 0), 0u);

}

// Hostile entries next to a good executable: each refuses the whole package, nothing is written
// inside or outside the install folder, whatever TAR_OPTIONS says.
TEST(UpdaterInstall, RefusesNamesAndKindsThatAreNotPlainFilesAndFolders) {
  Scratch s;
  const fs::path install = s.root() / "install";
  write_file(install / "vorlo-wallet-desktop", "old build", true);
  const auto before = tree(install);
  const fs::path outside = s.root() / "outside.txt";
  ::setenv("TAR_OPTIONS", "--absolute-names", 1);
  struct Case {
    const char* what;
    Entry entry;
    const char* error;
  } cases[] = {
      {"absolute name", {outside.string(), "escaped"}, "the package is refused: the name /"},
      {"dot-dot", {"share/../../outside.txt", "escaped"}, "climbs out with \"..\""},
      {"leading dot-dot", {"../outside.txt", "escaped"}, "climbs out with \"..\""},
      {"symbolic link", {"passwd", "", 0777, AE_IFLNK, "/etc/passwd"}, "the package is refused: passwd is a link"},
      {"hard link", {"shadow", "", 0644, AE_IFREG, "/etc/shadow", true}, "the package is refused: shadow is a link"},
      {"character device", {"null", "", 0666, AE_IFCHR}, "the package is refused: null is not a plain file or folder"},
      {"fifo", {"pipe", "", 0644, AE_IFIFO}, "the package is refused: pipe is not a plain file or folder"},
      {"control character", {"bad\nname", "x"}, "holds a control character"},
      // The updater's own names, which recovery and the start-up sweep would act on.
      {"the journal", {"./.vorlo-update.journal", "vorlo-update-journal 1\nforward\nstaging .vorlo-update-x\nend\n"},
       "the package is refused: .vorlo-update.journal uses a name the updater keeps for itself"},
      {"the journal's temporary", {".vorlo-update.journal.tmp", "x"}, "uses a name the updater keeps for itself"},
      {"a staging folder", {".vorlo-update-AbC123/", "", 0755, AE_IFDIR}, "uses a name the updater keeps for itself"},
      {"in a staging folder", {".vorlo-update-AbC123/new/vorlo-wallet-desktop", "x"}, "keeps for itself"},
      {"the installed version", {".vorlo-update.installed", "vorlo-update-installed 1\n"}, "keeps for itself"},
      {"deeper down", {"share/.vorlo-update.lock", "x"}, "share/.vorlo-update.lock uses a name the updater keeps"},
  };
  for (const auto& c : cases) {
    auto r = install_package(tar_gz({{"vorlo-wallet-desktop", "new build", 0755}, c.entry}), install, "0.1.7");
    ASSERT_FALSE(r.ok()) << c.what;
    EXPECT_NE(r.error().find(c.error), std::string::npos) << c.what << ": " << r.error();
    EXPECT_EQ(tree(install), before) << c.what;
    EXPECT_FALSE(fs::exists(outside)) << c.what;
  }
  ::unsetenv("TAR_OPTIONS");

  // Modes keep their rwx bits only: a set-user-id executable installs without the bit.
  auto ok = install_package(tar_gz({{"vorlo-wallet-desktop", "new build", 04755}, {"share/tool", "t", 06775}}), install,
                            "0.1.7");
  ASSERT_TRUE(ok.ok()) << ok.error();
  struct stat st {};
  ASSERT_EQ(::stat((install / "vorlo-wallet-desktop").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07000, 0u);
  EXPECT_NE(st.st_mode & S_IXUSR, 0u);
  ASSERT_EQ(::stat((install / "share/tool").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07000, 0u);
}

// Kills a child process that runs `work` at its `n`-th step (1-based); true when it was killed
// there, false when `work` had fewer steps.
bool killed_at_step(int n, const std::function<void(const StepHook&)>& work) {
  pid_t pid = ::fork();
  if (pid == 0) {
    int seen = 0;
    work([&](std::string_view) {
      if (++seen == n) ::kill(::getpid(), SIGKILL);
    });
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// The install after an interrupted update and the next start's recovery: whichever step the
// process died at, the folder holds the whole old or the whole new install, the executable that
// starts is the matching one, and nothing of the update is left behind.
class UpdaterInterrupted : public ::testing::Test {
 protected:
  void SetUp() override {
    install_ = scratch_.root() / "install";
    package_ = Scratch::package({{"vorlo-wallet-desktop", "#!/bin/sh\necho new\n"},
                                 {"share/readme.txt", "new readme"},
                                 {"share/icons/v.png", "png"},
                                 {"lib/plugin.so", "plugin"},
                                 {"zz/late.txt", "late"}});
  }
  void reset() {
    fs::remove_all(install_);
    write_file(install_ / "vorlo-wallet-desktop", "#!/bin/sh\necho old\n", true);
    write_file(install_ / "share/readme.txt", "old readme");
    write_file(install_ / "keep.txt", "not in the package");
    if (old_.empty()) old_ = tree(install_);
  }
  std::map<std::string, std::string> new_tree() {
    auto t = old_;
    t["vorlo-wallet-desktop"] = "#!/bin/sh\necho new\n";
    t["share/readme.txt"] = "new readme";
    t["share/icons"] = "<dir>";
    t["share/icons/v.png"] = "png";
    t["lib"] = "<dir>";
    t["lib/plugin.so"] = "plugin";
    t["zz"] = "<dir>";
    t["zz/late.txt"] = "late";
    return t;
  }
  std::string started() {
    const fs::path out = scratch_.root() / "started.txt";
    run("'" + (install_ / "vorlo-wallet-desktop").string() + "' > '" + out.string() + "' 2>&1");
    return read_file(out);
  }
  // The step names of an install that runs through (its failure included, if `hook` makes one).
  std::vector<std::string> steps(const StepHook& hook = {}) {
    reset();
    std::vector<std::string> names;
    (void)install_package(package_, install_, "0.1.7", [&](std::string_view step) {
      names.emplace_back(step);
      if (hook) hook(step);
    });
    return names;
  }
  // After a kill: starts recover (each start killed one step later, when `kill_recoveries`)
  // until one runs through, then checks the folder against `expect_new`.
  void recover_and_check(bool kill_recoveries, bool expect_new, const std::string& where) {
    for (int m = 1; kill_recoveries; ++m) {
      if (!killed_at_step(m, [&](const StepHook& h) { (void)recover_install(install_, h); })) break;
    }
    auto recovered = recover_install(install_);
    ASSERT_TRUE(recovered.ok()) << where << ": " << recovered.error();
    auto now = tree(install_);
    // A folder the test put in the installation's way is not the installation's to remove.
    now.erase("zz/late.txt/in-the-way");
    if (!expect_new) {
      if (now.count("zz/late.txt") && now["zz/late.txt"] == "<dir>") now.erase("zz/late.txt");
      if (now.count("zz") && !old_.count("zz")) now.erase("zz");
    }
    EXPECT_EQ(now, expect_new ? new_tree() : old_) << where;
    EXPECT_EQ(started(), expect_new ? "new\n" : "old\n") << where;
    // The installed version is recorded exactly when the new install is in place.
    EXPECT_EQ(installed_version(install_).value_or("none"), expect_new ? "0.1.7" : "none") << where;
    EXPECT_EQ(recover_install(install_).value(), Recovery::Nothing) << where;
  }

  Scratch scratch_;
  fs::path install_;
  std::string package_;
  std::map<std::string, std::string> old_;
};

TEST_F(UpdaterInterrupted, AKillAtAnyStepLeavesTheOldOrTheNewInstall) {
  const auto names = steps();
  // The same version a second time is refused, and changes nothing.
  auto again = install_package(package_, install_, "0.1.7");
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error(), "version 0.1.7 is not higher than the installed 0.1.7");
  EXPECT_EQ(tree(install_), new_tree());
  const auto journal = std::find(names.begin(), names.end(), "journal written") - names.begin() + 1;
  ASSERT_GT(names.size(), 10u);
  for (bool kill_recoveries : {false, true}) {
    for (int n = 1; n <= static_cast<int>(names.size()); ++n) {
      reset();
      const std::string where = fmt::format("killed at {} ({}), recoveries killed: {}", n, names[n - 1], kill_recoveries);
      ASSERT_TRUE(killed_at_step(n, [&](const StepHook& h) { (void)install_package(package_, install_, "0.1.7", h); }))
          << where;
      recover_and_check(kill_recoveries, n >= journal, where);
    }
  }
}

TEST_F(UpdaterInterrupted, AFailedMoveIsTakenBackEvenWhenTheRollBackIsKilled) {
  // Once the readme is in place, a folder takes the name of the next file: its move fails.
  auto block = [this](std::string_view step) {
    if (step == "placed share/readme.txt") fs::create_directories(install_ / "zz/late.txt/in-the-way");
  };
  const auto names = steps(block);
  ASSERT_NE(std::find(names.begin(), names.end(), "rolling back"), names.end());
  recover_and_check(false, false, "the failed install itself");
  const auto journal = std::find(names.begin(), names.end(), "journal written") - names.begin() + 1;
  const auto blocked = std::find(names.begin(), names.end(), "placed share/readme.txt") - names.begin() + 1;
  for (int n = 1; n <= static_cast<int>(names.size()); ++n) {
    reset();
    const std::string where = fmt::format("killed at {} ({})", n, names[n - 1]);
    ASSERT_TRUE(killed_at_step(n, [&](const StepHook& h) {
      (void)install_package(package_, install_, "0.1.7", [&](std::string_view step) {
        block(step);
        h(step);
      });
    })) << where;
    // Killed before the failure, the next start completes the install; after it, it goes back.
    recover_and_check(true, n >= journal && n < blocked, where);
  }
}

TEST_F(UpdaterInterrupted, LeftoversAndBrokenJournals) {
  reset();
  fs::create_directories(install_ / ".vorlo-update-AbC123/new/share");
  write_file(install_ / ".vorlo-update.journal.tmp", "vorlo-update-journal 1\nforw");
  EXPECT_EQ(recover_install(install_).value(), Recovery::Cleaned);
  EXPECT_EQ(tree(install_), old_);

  // A journal that cannot be read is left alone, and no installation runs over it.
  write_file(install_ / ".vorlo-update.journal", "vorlo-update-journal 1\nforward\nstaging ../../etc\nend\n");
  EXPECT_FALSE(recover_install(install_).ok());
  auto refused = install_package(package_, install_, "0.1.7");
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.error().find("an interrupted installation cannot be repaired"), std::string::npos);
  EXPECT_EQ(read_file(install_ / "vorlo-wallet-desktop"), "#!/bin/sh\necho old\n");
}

// A second running copy of the application that holds the install folder (its lock) while it
// unpacks into its own staging folder, until release() or the end of the test.
class OtherCopy {
 public:
  explicit OtherCopy(const fs::path& install) {
    fs::create_directories(install / ".vorlo-update-Other1/new/share");
    write_file(install / ".vorlo-update-Other1/new/vorlo-wallet-desktop", "the other copy's build", true);
    int ready[2], done[2];
    EXPECT_EQ(::pipe(ready), 0);
    EXPECT_EQ(::pipe(done), 0);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(done[1]);
      int fd = ::open((install / ".vorlo-update.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
      if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(1);
      char c = 'x';
      (void)!::write(ready[1], &c, 1);
      (void)!::read(done[0], &c, 1);  // until the test closes its end
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(done[0]);
    release_fd_ = done[1];
    char c = 0;
    EXPECT_EQ(::read(ready[0], &c, 1), 1) << "the other copy holds the lock";
    ::close(ready[0]);
  }
  ~OtherCopy() { release(); }
  void release() {
    if (pid_ <= 0) return;
    ::close(release_fd_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = 0;
  }

 private:
  pid_t pid_ = 0;
  int release_fd_ = -1;
};

TEST_F(UpdaterInterrupted, AFolderAnotherCopyHoldsIsLeftAlone) {
  reset();
  OtherCopy other(install_);
  // Neither the start-up sweep nor an installation touches it.
  EXPECT_EQ(recover_install(install_).value(), Recovery::Busy);
  auto refused = install_package(package_, install_, "0.1.7");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "another copy of the application is updating " + install_.string());
  EXPECT_EQ(read_file(install_ / ".vorlo-update-Other1/new/vorlo-wallet-desktop"), "the other copy's build");
  EXPECT_EQ(read_file(install_ / "vorlo-wallet-desktop"), "#!/bin/sh\necho old\n");

  // Once it is gone, what it left is a leftover like any other.
  other.release();
  EXPECT_EQ(recover_install(install_).value(), Recovery::Cleaned);
  EXPECT_EQ(tree(install_), old_);
  ASSERT_TRUE(install_package(package_, install_, "0.1.7").ok());
  EXPECT_EQ(tree(install_), new_tree());
}

TEST_F(UpdaterInterrupted, AJournalThatCannotBeTurnedBackIsCompletedAtTheNextStart) {
  reset();
  // The next file's move fails, and so does rewriting the journal (its temporary cannot be made).
  auto failed = install_package(package_, install_, "0.1.7", [this](std::string_view step) {
    if (step != "placed share/readme.txt") return;
    fs::create_directories(install_ / "zz/late.txt/in-the-way");
    fs::create_directories(install_ / ".vorlo-update.journal.tmp");
  });
  ASSERT_FALSE(failed.ok());
  EXPECT_NE(failed.error().find("; the journal cannot be turned back ("), std::string::npos) << failed.error();
  EXPECT_NE(failed.error().find("), so the next start completes the installation, or puts the old install back if it cannot"),
            std::string::npos)
      << failed.error();
  // And so it does, once the way is clear.
  fs::remove_all(install_ / "zz/late.txt");
  fs::remove(install_ / ".vorlo-update.journal.tmp");
  EXPECT_EQ(recover_install(install_).value(), Recovery::Completed);
  EXPECT_EQ(tree(install_), new_tree());
  EXPECT_EQ(installed_version(install_).value_or("none"), "0.1.7");
}

// The commands against a local manifest server.
class UpdaterCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    key_ = scratch_.make_key("release");
    install_ = scratch_.root() / "install";
    write_file(install_ / "vorlo-wallet-desktop", "old build", true);
    state_ = std::make_shared<UpdaterState>();
    state_->settings.endpoints = {backend_.origin() + "/missing.json", backend_.origin() + "/latest.json"};
    state_->settings.pubkey = key_;
    state_->settings.current_version = "0.1.6";
    state_->settings.install_dir = install_;
    state_->settings.allow_loopback_http = true;  // the fake backend is plain http on 127.0.0.1
    shell_.state().manage(state_);
  }

  // Serves a release of `version` whose package holds `build`, signed with `signer`.
  void offer(const std::string& version, const std::string& build, const std::string& signer = "release") {
    offer_signed(version, build, "vorlo-wallet-desktop " + version, signer);
  }
  // The same with the trusted comment `comment`.
  void offer_signed(const std::string& version, const std::string& build, const std::string& comment,
                    const std::string& signer = "release") {
    offer_files(version, {{"vorlo-wallet-desktop", build}}, comment, signer);
  }
  // The same with the package's `files`.
  void offer_files(const std::string& version, const std::map<std::string, std::string>& files,
                   const std::string& comment, const std::string& signer = "release") {
    package_ = scratch_.package(files);
    write_file(scratch_.root() / "served.tar.gz", package_);
    const std::string sig = scratch_.sign(signer, scratch_.root() / "served.tar.gz", comment);
    Json manifest = {{"version", version},
                     {"notes", "Faster sends"},
                     {"platforms", {{"linux-x86_64", {{"url", backend_.origin() + "/pkg.tar.gz"}, {"signature", Scratch::base64(sig)}}}}}};
    backend_.route("GET", "/latest.json", Reply::json(200, manifest));
    backend_.route("GET", "/pkg.tar.gz", Reply::text(200, package_, "application/octet-stream"));
  }

  std::vector<Json> progress() {
    std::vector<Json> out;
    for (const auto& e : shell_.events_named("update:progress")) {
      EXPECT_EQ(e.target, "main");
      out.push_back(e.payload);
    }
    return out;
  }

  testing::TempHome home_;
  Scratch scratch_;
  FakeBackend backend_;
  FakeShell shell_;
  std::shared_ptr<UpdaterState> state_;
  std::string key_;
  fs::path install_;
  std::string package_;
};

TEST_F(UpdaterCommands, CheckInstallAndRelaunch) {
  backend_.route("GET", "/missing.json", Reply::empty(404));
  auto early = call_command(shell_, "update_install");
  EXPECT_FALSE(early.ok);
  EXPECT_EQ(early.value["message"], "no pending update");

  offer("0.1.7", "new build");
  auto check = call_command(shell_, "update_check");
  ASSERT_TRUE(check.ok) << check.text;
  EXPECT_EQ(check.text, R"({"version":"0.1.7","currentVersion":"0.1.6","notes":"Faster sends","date":null})");
  // The first endpoint answered 404; the second one was asked next.
  auto requests = backend_.requests();
  ASSERT_GE(requests.size(), 2u);
  EXPECT_EQ(requests[0].path, "/missing.json");
  EXPECT_EQ(requests[1].path, "/latest.json");

  // The tray popover may not install.
  EXPECT_EQ(call_command(shell_, "update_install", Json::object(), "tray").value["message"], "forbidden window");

  auto install = call_command(shell_, "update_install");
  ASSERT_TRUE(install.ok) << install.text;
  EXPECT_EQ(read_file(install_ / "vorlo-wallet-desktop"), "new build");
  auto events = progress();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back(), (Json{{"downloaded", package_.size()}, {"total", package_.size()}}));
  EXPECT_EQ(backend_.last_request()->header("Accept").value_or(""), "application/octet-stream");
  // Installed: nothing is pending any more.
  EXPECT_EQ(call_command(shell_, "update_install").value["message"], "no pending update");

  EXPECT_EQ(call_command(shell_, "update_relaunch", Json::object(), "tray").value["message"], "forbidden window");
  EXPECT_EQ(shell_.restarts(), 0);
  state_->settings.relaunch_args = {"--automation"};
  EXPECT_TRUE(call_command(shell_, "update_relaunch").ok);
  EXPECT_EQ(shell_.restarts(), 1);
  EXPECT_EQ(shell_.restart_args(), std::vector<std::string>{"--automation"});
}

// Installed but not restarted into: nothing older or equal goes over the installed build, in this
// process, in a second copy that found an older release before, or after a start of the old build.
TEST_F(UpdaterCommands, AnInstalledUpdateIsTheFloorUntilTheRestart) {
  backend_.route("GET", "/missing.json", Reply::empty(404));
  // A second running copy finds 0.1.7 first.
  FakeShell other_shell;
  auto other = std::make_shared<UpdaterState>();
  other->settings = state_->settings;
  other_shell.state().manage(other);
  offer("0.1.7", "build 0.1.7");
  ASSERT_TRUE(call_command(other_shell, "update_check").ok);

  offer("0.1.8", "build 0.1.8");
  ASSERT_TRUE(call_command(shell_, "update_check").ok);
  ASSERT_TRUE(call_command(shell_, "update_install").ok);
  ASSERT_EQ(read_file(install_ / "vorlo-wallet-desktop"), "build 0.1.8");
  EXPECT_EQ(installed_version(install_).value_or("none"), "0.1.8");
  const auto installed = tree(install_);

  offer("0.1.7", "build 0.1.7");
  const auto asked = backend_.requests().size();
  auto refused = call_command(other_shell, "update_install");
  ASSERT_FALSE(refused.ok);
  EXPECT_EQ(refused.value["message"], "update install: version 0.1.7 is not higher than the installed 0.1.8");
  EXPECT_EQ(backend_.requests().size(), asked) << "nothing was downloaded";

  // A check reports the installed build as waiting for the restart; installing it downloads
  // nothing and leaves the restart.
  const std::string pending = R"({"version":"0.1.8","currentVersion":"0.1.6","notes":null,"date":null,"pendingRestart":true})";
  auto check = call_command(shell_, "update_check");
  EXPECT_EQ(check.text, pending);
  const auto checked = backend_.requests().size();
  EXPECT_TRUE(call_command(shell_, "update_install").ok);
  EXPECT_EQ(backend_.requests().size(), checked);
  EXPECT_EQ(tree(install_), installed);
  // The same after the old build starts again, with nothing pending.
  FakeShell restarted_shell;
  auto restarted = std::make_shared<UpdaterState>();
  restarted->settings = state_->settings;
  restarted_shell.state().manage(restarted);
  EXPECT_EQ(call_command(restarted_shell, "update_check").text, pending);
  EXPECT_TRUE(call_command(restarted_shell, "update_install").ok);
  EXPECT_EQ(tree(install_), installed);
  // Nor can the installer itself be asked for an older build.
  auto older = install_package(package_, install_, "0.1.7");
  ASSERT_FALSE(older.ok());
  EXPECT_EQ(older.error(), "version 0.1.7 is not higher than the installed 0.1.8");
  EXPECT_EQ(tree(install_), installed);

  // A higher release still installs over it.
  offer("0.1.9", "build 0.1.9");
  auto newer = call_command(shell_, "update_check");
  EXPECT_EQ(newer.value["version"], "0.1.9");
  EXPECT_FALSE(newer.value.contains("pendingRestart"));
  ASSERT_TRUE(call_command(shell_, "update_install").ok);
  EXPECT_EQ(read_file(install_ / "vorlo-wallet-desktop"), "build 0.1.9");

  // An executable put there by other means is not the installed build: the running version is
  // the floor again.
  write_file(install_ / "vorlo-wallet-desktop", "copied by hand", true);
  EXPECT_FALSE(installed_version(install_));
  offer("0.1.7", "build 0.1.7");
  EXPECT_EQ(call_command(shell_, "update_check").value["version"], "0.1.7");
  ASSERT_TRUE(call_command(shell_, "update_install").ok);
  EXPECT_EQ(read_file(install_ / "vorlo-wallet-desktop"), "build 0.1.7");
}

// A restart passes on what selects the mode, never what this launch was asked to do once.
TEST(UpdaterRelaunch, OnlyModeOptionsArePassedOn) {
  using Args = std::vector<std::string>;
  EXPECT_EQ(relaunch_arguments({"--automation", "vorlowallet://confirm?token=once", "--qa-startup-probe", "/tmp/p.json",
                                "--qa-windows-probe=/tmp/w.json", "VORLOWALLET:withdraw/confirm?t=2"}),
            Args{"--automation"});
  EXPECT_EQ(relaunch_arguments({"vorlowallet://confirm?token=once"}), Args{});
}

// The version that installs is the one the release key signed.
TEST_F(UpdaterCommands, OnlyTheSignedHigherVersionInstalls) {
  backend_.route("GET", "/missing.json", Reply::empty(404));
  struct Case {
    const char* comment;
    const char* manifest;
    const char* running;
    const char* error;  // empty: installed
  } cases[] = {
      {"vorlo-wallet-desktop 0.1.7", "0.1.7", "0.1.6", ""},
      {"vorlo-wallet-desktop 1.0.0-rc.1", "1.0.0-rc.1", "0.9.9", ""},
      // An older package signed by the release key, offered under a higher version: a downgrade.
      {"vorlo-wallet-desktop 0.1.5", "9.9.9", "0.1.6", "the package is signed as version \"0.1.5\", not as the offered 9.9.9"},
      {"vorlo-wallet-desktop 0.1.6", "0.1.7", "0.1.6", "is signed as version \"0.1.6\""},
      {"vorlo-wallet-desktop 0.1.8", "0.1.7", "0.1.6", "is signed as version \"0.1.8\""},
      {"vorlo-wallet-desktop 0.1.7 ", "0.1.7", "0.1.6", "is signed as version \"0.1.7 \""},
      {"vorlo-wallet-desktop v0.1.7", "0.1.7", "0.1.6", "is signed as version \"v0.1.7\""},
      {"vorlo-wallet-desktop  0.1.7", "0.1.7", "0.1.6", "is signed as version \" 0.1.7\""},
      {"vorlo 0.1.7", "0.1.7", "0.1.6", "the package's signature names no release (trusted comment \"vorlo 0.1.7\")"},
      {"timestamp:1765875600\tfile:pkg.tar.gz", "0.1.7", "0.1.6", "names no release"},
  };
  for (const auto& c : cases) {
    write_file(install_ / "vorlo-wallet-desktop", "old build", true);
    state_->settings.current_version = c.running;
    offer_signed(c.manifest, "new build", c.comment);
    auto check = call_command(shell_, "update_check");
    ASSERT_TRUE(check.ok && !check.value.is_null()) << c.comment << ": " << check.text;
    auto install = call_command(shell_, "update_install");
    if (std::string(c.error).empty()) {
      EXPECT_TRUE(install.ok) << c.comment << ": " << install.text;
      EXPECT_EQ(read_file(install_ / "vorlo-wallet-desktop"), "new build") << c.comment;
    } else {
      ASSERT_FALSE(install.ok) << c.comment;
      EXPECT_NE(install.value["message"].get<std::string>().find(c.error), std::string::npos)
          << c.comment << ": " << install.value["message"];
      EXPECT_EQ(read_file(install_ / "vorlo-wallet-desktop"), "old build") << c.comment;
    }
  }
  // The signed version must also be higher than the running one.
  EXPECT_FALSE(check_signed_version("vorlo-wallet-desktop 0.1.6", "0.1.6", "0.1.6").ok());
  EXPECT_FALSE(check_signed_version("vorlo-wallet-desktop 0.1.6-rc.1", "0.1.6-rc.1", "0.1.6").ok());
  EXPECT_TRUE(check_signed_version("vorlo-wallet-desktop 0.1.6", "0.1.6", "0.1.6-rc.1").ok());
}

// A server that sends `size` bytes of "{" in 64 KiB pieces, with or without Content-Length, and
// counts what it got out before the client hung up.
FakeBackend::Takeover flood(std::uint64_t size, bool declared, std::shared_ptr<std::atomic<std::uint64_t>> sent) {
  return [=](boost::beast::tcp_stream stream, FakeBackend::Request) -> boost::asio::awaitable<void> {
    std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n";
    if (declared) head += fmt::format("Content-Length: {}\r\n", size);
    head += "\r\n";
    const std::string piece(65536, '{');
    boost::system::error_code ec;
    co_await boost::asio::async_write(stream, boost::asio::buffer(head), boost::asio::redirect_error(boost::asio::use_awaitable, ec));
    for (std::uint64_t at = 0; !ec && at < size; at += piece.size()) {
      co_await boost::asio::async_write(stream, boost::asio::buffer(piece), boost::asio::redirect_error(boost::asio::use_awaitable, ec));
      if (!ec) *sent += piece.size();
    }
    stream.socket().shutdown(boost::asio::ip::tcp::socket::shutdown_both, ec);
  };
}

TEST_F(UpdaterCommands, ManifestAndPackageSizesAreBounded) {
  constexpr std::uint64_t kFlood = 64u << 20;
  for (bool declared : {false, true}) {
    auto sent = std::make_shared<std::atomic<std::uint64_t>>(0);
    backend_.takeover("GET", "/missing.json", flood(kFlood, declared, sent));
    backend_.route("GET", "/latest.json", Reply::empty(503));
    auto check = call_command(shell_, "update_check");
    ASSERT_FALSE(check.ok) << declared;
    EXPECT_NE(check.value["message"].get<std::string>().find("/missing.json is larger than 1 MiB"), std::string::npos)
        << check.value["message"];
    // The answer was cut off near the limit, not read to its end.
    EXPECT_LT(sent->load(), kFlood / 2) << declared;
  }

  backend_.route("GET", "/missing.json", Reply::empty(404));
  offer("0.1.7", "new build");
  ASSERT_TRUE(call_command(shell_, "update_check").ok);
  state_->settings.max_package_bytes = 1u << 20;
  for (bool declared : {false, true}) {
    auto sent = std::make_shared<std::atomic<std::uint64_t>>(0);
    backend_.takeover("GET", "/pkg.tar.gz", flood(kFlood, declared, sent));
    auto install = call_command(shell_, "update_install");
    ASSERT_FALSE(install.ok) << declared;
    EXPECT_EQ(install.value["message"], "update install: the package is larger than 1048576 bytes") << declared;
    EXPECT_LT(sent->load(), kFlood / 2) << declared;
    EXPECT_EQ(read_file(install_ / "vorlo-wallet-desktop"), "old build");
  }
  // Within the limit the pending release's own package installs. (Packing it again would sign
  // other bytes: the gzip header holds the time it was made.)
  backend_.route("GET", "/pkg.tar.gz", Reply::text(200, package_, "application/octet-stream"));
  ASSERT_TRUE(call_command(shell_, "update_install").ok);

  // The limit comes from the configuration.
  Json plugins = {{"updater", {{"endpoints", Json::array({"https://h/latest.json"})}, {"pubkey", key_}, {"maxPackageBytes", 4096}}}};
  EXPECT_EQ(settings_from_plugins(plugins, "0.1.6", install_).value().max_package_bytes, 4096u);
  plugins["updater"].erase("maxPackageBytes");
  EXPECT_EQ(settings_from_plugins(plugins, "0.1.6", install_).value().max_package_bytes, kDefaultMaxPackageBytes);
  plugins["updater"]["maxPackageBytes"] = -1;
  EXPECT_FALSE(settings_from_plugins(plugins, "0.1.6", install_).ok());
}

#ifdef VORLO_HEAP_HOOKS
// The most heap the process held at once while counting, beyond what it held when counting began
// (through the address sanitizer's allocator hooks).
class HeapPeak {
 public:
  HeapPeak() {
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(&on_malloc, &on_free) != 0;
    EXPECT_TRUE(installed);
    held_ = 0;
    peak_ = 0;
    counting_ = true;
  }
  ~HeapPeak() { counting_ = false; }
  std::int64_t peak() const { return peak_.load(); }

 private:
  static void on_malloc(const volatile void*, std::size_t size) {
    if (!counting_.load(std::memory_order_relaxed)) return;
    const std::int64_t now = held_.fetch_add(static_cast<std::int64_t>(size)) + static_cast<std::int64_t>(size);
    for (auto p = peak_.load(); now > p && !peak_.compare_exchange_weak(p, now);) {
    }
  }
  static void on_free(const volatile void* ptr) {
    if (!ptr || !counting_.load(std::memory_order_relaxed)) return;
    held_.fetch_sub(static_cast<std::int64_t>(__sanitizer_get_allocated_size(ptr)));
  }
  static inline std::atomic<bool> counting_{false};
  static inline std::atomic<std::int64_t> held_{0}, peak_{0};
};
#endif

// A package with its length declared is held once while it downloads, not grown into twice its
// size on the way.
TEST_F(UpdaterCommands, ADeclaredPackageIsHeldOnceWhileItDownloads) {
#ifndef VORLO_HEAP_HOOKS
  GTEST_SKIP() << "the heap is counted through the address sanitizer's hooks";
#else
  backend_.route("GET", "/missing.json", Reply::empty(404));
  std::string data(16u << 20, '\0');  // does not compress
  std::mt19937_64 rng(7);
  for (auto& c : data) c = static_cast<char>(rng());
  offer_files("0.1.7", {{"vorlo-wallet-desktop", "new build"}, {"share/data.bin", data}}, "vorlo-wallet-desktop 0.1.7");
  ASSERT_TRUE(call_command(shell_, "update_check").ok);
  // Served from one buffer in 64 KiB writes, so that the server holds nothing of its own.
  auto body = std::make_shared<const std::string>(package_);
  backend_.takeover("GET", "/pkg.tar.gz", [body](boost::beast::tcp_stream stream, FakeBackend::Request) -> boost::asio::awaitable<void> {
    const std::string head = fmt::format(
        "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: {}\r\nConnection: close\r\n\r\n",
        body->size());
    boost::system::error_code ec;
    co_await boost::asio::async_write(stream, boost::asio::buffer(head), boost::asio::redirect_error(boost::asio::use_awaitable, ec));
    for (std::size_t at = 0; !ec && at < body->size(); at += 65536) {
      co_await boost::asio::async_write(stream, boost::asio::buffer(body->data() + at, std::min<std::size_t>(65536, body->size() - at)),
                                        boost::asio::redirect_error(boost::asio::use_awaitable, ec));
    }
    stream.socket().shutdown(boost::asio::ip::tcp::socket::shutdown_both, ec);
  });

  std::int64_t peak = 0;
  {
    HeapPeak heap;
    auto install = call_command(shell_, "update_install");
    peak = heap.peak();
    ASSERT_TRUE(install.ok) << install.text;
  }
  EXPECT_EQ(fs::file_size(install_ / "share/data.bin"), data.size());
  const auto size = static_cast<std::int64_t>(package_.size());
  EXPECT_LT(peak, size + size / 4) << "held " << peak << " bytes at once for a package of " << size;
#endif
}

TEST_F(UpdaterCommands, PackagesComeOverHttpsOnly) {
  struct Case {
    std::string url;
    bool loopback_allowed;
    bool accepted;
  } cases[] = {
      {"https://vorlowallet.example/p.tar.gz", false, true},
      {"HTTPS://vorlowallet.example/p.tar.gz", false, true},
      {"http://vorlowallet.example/p.tar.gz", false, false},
      {"http://vorlowallet.example/p.tar.gz", true, false},
      {"http://127.0.0.1:8080/p.tar.gz", false, false},
      {"http://127.0.0.1:8080/p.tar.gz", true, true},
      {"http://[::1]:8080/p.tar.gz", true, true},
      {"http://localhost/p.tar.gz", true, true},
      {"http://127.evil.example/p.tar.gz", true, false},
      {"file:///etc/passwd", true, false},
      {"ftp://vorlowallet.example/p.tar.gz", true, false},
      {"not a url", true, false},
  };
  for (const auto& c : cases) EXPECT_EQ(check_download_url(c.url, c.loopback_allowed).ok(), c.accepted) << c.url;

  // Without the test switch, the fake backend's plain http package is never asked for.
  backend_.route("GET", "/missing.json", Reply::empty(404));
  offer("0.1.7", "new build");
  ASSERT_TRUE(call_command(shell_, "update_check").ok);
  state_->settings.allow_loopback_http = false;
  const auto asked = backend_.requests().size();
  auto install = call_command(shell_, "update_install");
  ASSERT_FALSE(install.ok);
  EXPECT_EQ(install.value["message"], "update install: " + backend_.origin() + "/pkg.tar.gz is not an https address");
  EXPECT_EQ(backend_.requests().size(), asked);
  EXPECT_EQ(read_file(install_ / "vorlo-wallet-desktop"), "old build");
}

TEST_F(UpdaterCommands, PendingUpdateAcrossFailures) {
  scratch_.make_key("other");
  offer("0.1.7", "new build", "other");
  ASSERT_TRUE(call_command(shell_, "update_check").ok);

  // Signed by another key: refused, the old install stays and the update stays pending.
  auto refused = call_command(shell_, "update_install");
  ASSERT_FALSE(refused.ok);
  EXPECT_EQ(refused.value["message"], "update install: the signature was made with another key");
  EXPECT_EQ(read_file(install_ / "vorlo-wallet-desktop"), "old build");

  // A failed check keeps the pending update.
  backend_.route("GET", "/latest.json", Reply::empty(503));
  auto failed_check = call_command(shell_, "update_check");
  ASSERT_FALSE(failed_check.ok);
  EXPECT_EQ(failed_check.value["message"].get<std::string>().rfind("updater: ", 0), 0u);
  backend_.route("GET", "/pkg.tar.gz", Reply::empty(500));
  shell_.clear_events();
  auto status = call_command(shell_, "update_install");
  ASSERT_FALSE(status.ok);
  EXPECT_EQ(status.value["message"], "update install: Download request failed with status: 500");

  // The failed check kept the update: that install reached the download. A properly signed
  // release installs, and its progress counts from 0 again.
  offer("0.1.7", "new build");
  ASSERT_TRUE(call_command(shell_, "update_check").ok);
  shell_.clear_events();
  ASSERT_TRUE(call_command(shell_, "update_install").ok);
  EXPECT_EQ(progress().front()["downloaded"].get<std::uint64_t>(), package_.size());
  EXPECT_EQ(read_file(install_ / "vorlo-wallet-desktop"), "new build");

  // Restarted into 0.1.7: a check that finds nothing (equal version) drops a found update.
  state_->settings.current_version = "0.1.7";
  offer("0.1.8", "newer build");
  ASSERT_TRUE(call_command(shell_, "update_check").ok);
  offer("0.1.7", "same build");
  auto none = call_command(shell_, "update_check");
  ASSERT_TRUE(none.ok);
  EXPECT_TRUE(none.value.is_null());
  EXPECT_EQ(call_command(shell_, "update_install").value["message"], "no pending update");
}

TEST_F(UpdaterCommands, DownloadWithoutContentLengthReportsEveryStep) {
  backend_.route("GET", "/missing.json", Reply::empty(404));
  offer("0.1.7", "new build");
  // A million bytes without Content-Length: more than the signed package, so the install fails at
  // the signature; only its progress matters here.
  std::string body = package_ + std::string(1000000 - package_.size(), '\0');
  backend_.takeover("GET", "/pkg.tar.gz",
                    [body](boost::beast::tcp_stream stream, FakeBackend::Request) -> boost::asio::awaitable<void> {
                      std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n\r\n";
                      co_await boost::asio::async_write(stream, boost::asio::buffer(head), boost::asio::use_awaitable);
                      for (std::size_t at = 0; at < body.size(); at += 4000) {
                        auto n = std::min<std::size_t>(4000, body.size() - at);
                        co_await boost::asio::async_write(stream, boost::asio::buffer(body.data() + at, n),
                                                          boost::asio::use_awaitable);
                      }
                      stream.socket().shutdown(boost::asio::ip::tcp::socket::shutdown_both);
                    });
  ASSERT_TRUE(call_command(shell_, "update_check").ok);
  call_command(shell_, "update_install");
  auto events = progress();
  ASSERT_GE(events.size(), 3u);
  std::uint64_t last = 0;
  for (const auto& e : events) {
    EXPECT_TRUE(e["total"].is_null());
    auto d = e["downloaded"].get<std::uint64_t>();
    EXPECT_GE(d - last, kProgressStep);
    last = d;
  }
  EXPECT_LT(last, 1000000u);
}

// A package server that sends the head of a large answer and then a byte every `drip` (never,
// when zero) until the client hangs up or the test lets go; then it closes the connection.
struct SlowPackage {
  std::chrono::milliseconds drip{0};
  std::atomic<bool> started{false};  // the head (and the first byte) went out
  std::atomic<bool> hung_up{false};  // the client closed the connection
  std::atomic<bool> release{false};  // the test lets go
};

FakeBackend::Takeover slow_package(std::shared_ptr<SlowPackage> s) {
  return [s](boost::beast::tcp_stream stream, FakeBackend::Request) -> boost::asio::awaitable<void> {
    using namespace std::chrono_literals;
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: 1000000\r\n\r\n";
    boost::system::error_code ec;
    co_await boost::asio::async_write(stream, boost::asio::buffer(head), boost::asio::redirect_error(boost::asio::use_awaitable, ec));
    boost::asio::steady_timer tick(stream.get_executor());
    auto next_byte = std::chrono::steady_clock::now();
    while (!ec && !s->release) {
      char c = 0;
      const ssize_t n = ::recv(stream.socket().native_handle(), &c, 1, MSG_PEEK | MSG_DONTWAIT);
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
        s->hung_up = true;
        break;
      }
      if (s->drip.count() > 0 && std::chrono::steady_clock::now() >= next_byte) {
        co_await boost::asio::async_write(stream, boost::asio::buffer("x", 1), boost::asio::redirect_error(boost::asio::use_awaitable, ec));
        if (ec) s->hung_up = true;
        next_byte += s->drip;
      }
      s->started = true;
      tick.expires_after(20ms);
      co_await tick.async_wait(boost::asio::redirect_error(boost::asio::use_awaitable, ec));
    }
    stream.socket().shutdown(boost::asio::ip::tcp::socket::shutdown_both, ec);
    stream.socket().close(ec);
  };
}

bool eventually(const std::atomic<bool>& flag, std::chrono::milliseconds within = std::chrono::seconds(10)) {
  const auto until = std::chrono::steady_clock::now() + within;
  while (!flag && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return flag;
}

// Quitting while a package comes in from a stalled or a dripping server does not wait for it: the
// stop cancels the transfer at once and the server sees the client go. (The bound only catches a
// shut-down that waits for the server; it is released then, so the test still ends.)
TEST_F(UpdaterCommands, QuittingCancelsADownloadInFlight) {
  using namespace std::chrono_literals;
  backend_.route("GET", "/missing.json", Reply::empty(404));
  offer("0.1.7", "new build");
  ASSERT_TRUE(call_command(shell_, "update_check").ok);
  for (auto drip : {0ms, 1000ms}) {
    auto server = std::make_shared<SlowPackage>();
    server->drip = drip;
    backend_.takeover("GET", "/pkg.tar.gz", slow_package(server));
    auto quitting = std::make_unique<FakeShell>();
    quitting->state().manage(state_);
    auto resolver = std::make_shared<testing::CapturingResolver>();
    ASSERT_TRUE(ipc::invoke_handler(*quitting, app::command_table(),
                                    shell::Call{"update_install", Json::object(), "main", resolver}));
    ASSERT_TRUE(eventually(server->started)) << drip.count();

    auto quit = std::async(std::launch::async, [&] { quitting->shut_down(); });
    const bool ended = quit.wait_for(15s) == std::future_status::ready;
    EXPECT_TRUE(ended) << "shut-down waited for the download, drip " << drip.count();
    EXPECT_TRUE(eventually(server->hung_up, 5s)) << drip.count();
    server->release = true;
    quit.wait();
    EXPECT_FALSE(resolver->settled());
    EXPECT_EQ(read_file(install_ / "vorlo-wallet-desktop"), "old build");
  }
  // The update is still pending for the next run's install.
  {
    std::lock_guard lock(state_->mutex);
    EXPECT_TRUE(state_->pending.has_value());
  }

  // A manifest request in flight is cancelled the same way.
  backend_.route("GET", "/missing.json", Reply::stall());
  backend_.clear_requests();
  auto quitting = std::make_unique<FakeShell>();
  quitting->state().manage(state_);
  auto resolver = std::make_shared<testing::CapturingResolver>();
  ASSERT_TRUE(ipc::invoke_handler(*quitting, app::command_table(),
                                  shell::Call{"update_check", Json::object(), "main", resolver}));
  ASSERT_TRUE(backend_.wait_for_requests(1));
  auto quit = std::async(std::launch::async, [&] { quitting->shut_down(); });
  EXPECT_EQ(quit.wait_for(15s), std::future_status::ready) << "shut-down waited for the manifest";
  quit.wait();
  // The stop reached the check before it could ask the next address.
  EXPECT_EQ(backend_.requests().size(), 1u);
}

// A server that drips a byte at a time keeps clear of the stall limit; the download's overall
// deadline ends it, and the update stays pending.
TEST_F(UpdaterCommands, APackageDownloadHasAnOverallDeadline) {
  using namespace std::chrono_literals;
  EXPECT_EQ(Settings().package_timeout, kPackageTimeout);
  backend_.route("GET", "/missing.json", Reply::empty(404));
  offer("0.1.7", "new build");
  ASSERT_TRUE(call_command(shell_, "update_check").ok);
  auto server = std::make_shared<SlowPackage>();
  server->drip = 50ms;
  backend_.takeover("GET", "/pkg.tar.gz", slow_package(server));
  state_->settings.package_timeout = 700ms;
  auto install = call_command(shell_, "update_install");
  EXPECT_TRUE(eventually(server->hung_up, 5s));
  server->release = true;
  ASSERT_FALSE(install.ok) << install.text;
  EXPECT_NE(install.value.dump().find("update install: request to " + backend_.origin() + "/pkg.tar.gz timed out"),
            std::string::npos)
      << install.value;
  EXPECT_EQ(read_file(install_ / "vorlo-wallet-desktop"), "old build");
  std::lock_guard lock(state_->mutex);
  EXPECT_TRUE(state_->pending.has_value());
}

}  // namespace
}  // namespace vorlo::updater
