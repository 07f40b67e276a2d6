#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <algorithm>
#include <atomic>
#include <functional>
#include <sstream>
#include <thread>

#include "prefs/prefs.hpp"
#include "temp_home.hpp"

// Every umask() call of this test binary comes here (the executable's definition wins over the
// C library's), so a test sees whether a write touched the process umask at all.
namespace {
std::atomic<int> umask_calls{0};
}
extern "C" mode_t umask(mode_t mask) noexcept {
  ++umask_calls;
  return static_cast<mode_t>(::syscall(SYS_umask, mask));
}

namespace vorlo::prefs {
namespace {

// The permission bits in octal ("600").
std::string mode_of(const std::filesystem::path& p) {
  struct stat st {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  std::ostringstream out;
  out << std::oct << (st.st_mode & 07777);
  return out.str();
}

std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void write_file(const std::filesystem::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
}

std::vector<std::string> folder_names(const std::filesystem::path& folder) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(folder)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(PrefsFile, LoadRules) {
  testing::TempHome home;
  const auto path = home.root() / "prefs.json";
  const auto kept = home.root() / "prefs.json.unreadable.1";
  struct Case {
    std::optional<std::string> content;  // none: no file
    Map expected;
    bool usable;
  } cases[] = {
      {std::nullopt, {}, true},
      {"{\"language\": \"tr-TR\", \"a\": \"\"}\n\t ", {{"language", "tr-TR"}, {"a", ""}}, true},
      {"{}", {}, true},
      {"{\"q\": \"\\\"\\\\\\n\\u0001\"}", {{"q", "\"\\\n\x01"}}, true},
      {"{\"language\": 1}", {}, false},
      {"{\"a\": \"b\", \"c\": null}", {}, false},
      {"{\"a\": \"b\"} x", {}, false},
      {"{\"a\": \"b\"}{}", {}, false},
      {"{\"a\": \"\xff\"}", {}, false},
      {"\xff{\"a\": \"b\"}", {}, false},
      {"[\"a\"]", {}, false},
      {"\"a\"", {}, false},
      {"", {}, false},
      {"{\"a\": \"b\"", {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content.value_or("(no file)"));
    std::filesystem::remove(path);
    std::filesystem::remove(kept);
    if (c.content) write_file(path, *c.content);
    const Loaded loaded = load(path);
    EXPECT_EQ(loaded.map, c.expected);
    EXPECT_EQ(loaded.unusable.has_value(), !c.usable);
    if (c.usable) {
      // A usable file, or none, is left as it is.
      EXPECT_FALSE(loaded.kept);
      if (c.content) {
        EXPECT_EQ(read_file(path), *c.content);
      }
      EXPECT_FALSE(std::filesystem::exists(kept));
    } else {
      EXPECT_EQ(loaded.kept, kept);
      EXPECT_FALSE(std::filesystem::exists(path));
      EXPECT_EQ(read_file(kept), *c.content);
    }
  }
  // A folder where the file should be holds nothing to keep, and stays.
  std::filesystem::remove(path);
  std::filesystem::create_directories(path);
  const Loaded folder = load(path);
  EXPECT_EQ(folder.map, Map{});
  EXPECT_TRUE(folder.unusable);
  EXPECT_FALSE(folder.kept);
  EXPECT_EQ(folder.keep_error, "");
  EXPECT_TRUE(std::filesystem::is_directory(path));
}

// A file cut short and one of binary garbage: each is moved aside whole, under a name no earlier
// kept file has, the user's alone, before the next write puts a new prefs.json in its place.
TEST(PrefsFile, UnreadableFileIsKeptAsideBeforeAnyWrite) {
  testing::TempHome home;
  const auto dir = home.root() / "p";
  std::filesystem::create_directories(dir);
  const auto path = dir / "prefs.json";
  const std::string truncated = "{\n  \"language\": \"tr-TR\",\n  \"vorlo.pendingSends\": \"[{\\\"key\\\":\\\"k-1";
  std::string binary = "\x89PNG\r\n\x1a\n";
  binary += std::string("\0\xff\x00\x7f", 4);
  for (int i = 0; i < 300; ++i) binary += static_cast<char>(i * 37);
  struct Case {
    const char* name;
    std::string content;
    const char* kept_as;
  } cases[] = {
      {"truncated", truncated, "prefs.json.unreadable.1"},
      {"binary", binary, "prefs.json.unreadable.2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(path, c.content);
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    const Loaded loaded = load(path);
    EXPECT_TRUE(loaded.map.empty());
    EXPECT_EQ(loaded.unusable, "not a JSON object of texts");
    ASSERT_EQ(loaded.kept, dir / c.kept_as);
    EXPECT_EQ(read_file(*loaded.kept), c.content);
    EXPECT_EQ(mode_of(*loaded.kept), "600");
    ASSERT_TRUE(write(path, {{"language", "en-EN"}}).ok());
    EXPECT_EQ(read_file(*loaded.kept), c.content);
  }
  EXPECT_EQ(read_file(dir / "prefs.json.unreadable.1"), truncated);
  EXPECT_EQ(folder_names(dir),
            (std::vector<std::string>{"prefs.json", "prefs.json.unreadable.1", "prefs.json.unreadable.2"}));
  EXPECT_EQ(load(path).map, (Map{{"language", "en-EN"}}));
}

// Loads `path` in a child process, which an alarm ends should the load wait for a writer or read
// without end (the machine's memory is shared: the read is cut off within seconds). Answers the
// child's exit status: 0 when the load gave an empty map, `unusable` and a kept file.
int load_in_child(const std::filesystem::path& path, const std::string& unusable,
                  const std::filesystem::path& kept) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::alarm(3);
    const Loaded loaded = load(path);
    ::_exit(!loaded.map.empty() ? 1 : loaded.unusable != unusable ? 2 : loaded.kept != kept ? 3 : 0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A FIFO, a link (to a device or to a good file) and a file above the bound in the file's place:
// none blocks the load, none is followed or read, and each is moved aside as it is.
TEST(PrefsFile, WhatIsNotARegularFileOfBoundedSizeIsKeptAsideUnread) {
  testing::TempHome home;
  const auto dir = home.root() / "p";
  std::filesystem::create_directories(dir);
  const auto path = dir / "prefs.json";
  const auto kept = dir / "prefs.json.unreadable.1";
  const auto good = home.root() / "good.json";
  write_file(good, R"({"a":"1"})");
  const std::string too_large = "larger than " + std::to_string(kMaxFileBytes) + " bytes";
  struct Case {
    const char* name;
    std::function<void()> make;
    std::string unusable;
    std::filesystem::file_type kept_as;
  } cases[] = {
      {"fifo", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }, "not a file", std::filesystem::file_type::fifo},
      {"link to /dev/zero", [&] { std::filesystem::create_symlink("/dev/zero", path); }, "not a file",
       std::filesystem::file_type::symlink},
      {"link to a good file", [&] { std::filesystem::create_symlink(good, path); }, "not a file",
       std::filesystem::file_type::symlink},
      {"above the bound",
       [&] {
         write_file(path, "{}");
         std::filesystem::resize_file(path, kMaxFileBytes + 1);  // sparse: no disk used
       },
       too_large, std::filesystem::file_type::regular},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(path);
    std::filesystem::remove(kept);
    c.make();
    EXPECT_EQ(load_in_child(path, c.unusable, kept), 0);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(path)));
    EXPECT_EQ(std::filesystem::symlink_status(kept).type(), c.kept_as);
  }
  EXPECT_EQ(read_file(good), R"({"a":"1"})");
  // A map the bound would refuse at the next start is never written: the file stays as it was.
  ASSERT_TRUE(write(path, {{"a", "1"}}).ok());
  auto refused = write(path, {{"a", std::string(kMaxFileBytes, 'x')}});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), too_large);
  EXPECT_EQ(load(path).map, (Map{{"a", "1"}}));
}

TEST(PrefsFile, ExactLayout) {
  EXPECT_EQ(serialize({}), "{}");
  EXPECT_EQ(serialize({{"a", "1"}, {"b", "x\"y"}}), "{\n  \"a\": \"1\",\n  \"b\": \"x\\\"y\"\n}");
  EXPECT_EQ(serialize({{"dil", "türkçe"}}), "{\n  \"dil\": \"türkçe\"\n}");
  EXPECT_EQ(temp_path("/d/prefs.json"), std::filesystem::path("/d/prefs.json.tmp"));
}

TEST(PrefsFile, WriteRoundTripsEveryText) {
  testing::TempHome home;
  const auto path = home.root() / "deep" / "folder" / "prefs.json";
  const Map map = {{"quotes", "\"x\""},  {"slashes", "a\\b/c"}, {"controls", "\n\t\r\x01\x1f"},
                   {"", "empty key"},     {"unicode", "ğüş ∑ 😀"}, {"json", "{\"a\":[1,2]}"}};
  ASSERT_TRUE(write(path, map).ok());
  EXPECT_EQ(load(path).map, map);
  EXPECT_EQ(folder_names(path.parent_path()), std::vector<std::string>{"prefs.json"});
  ASSERT_TRUE(write(path, {}).ok());
  EXPECT_EQ(read_file(path), "{}");
}

TEST(PrefsFile, FailedWriteKeepsTheOldFile) {
  testing::TempHome home;
  const auto path = home.root() / "prefs.json";
  ASSERT_TRUE(write(path, {{"a", "1"}}).ok());
  // The rename fails: a folder holding a file is where the file should be. The temporary file
  // goes with the failure.
  const auto blocked = home.root() / "blocked" / "prefs.json";
  std::filesystem::create_directories(blocked / "inner");
  auto r = write(blocked, {{"a", "2"}});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Is a directory");
  EXPECT_EQ(folder_names(blocked.parent_path()), std::vector<std::string>{"prefs.json"});
  EXPECT_EQ(load(path).map, (Map{{"a", "1"}}));
  // The folder cannot be created: a plain file is in its place.
  write_file(home.root() / "plain", "x");
  r = write(home.root() / "plain" / "prefs.json", {});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Not a directory");
}

// Two writers used to share one temporary name, and a reader then saw an empty file now and
// then. Every write has its own temporary file, so a reader only ever sees a whole map.
TEST(PrefsFile, ConcurrentWritersNeverShowAPartialFile) {
  testing::TempHome home;
  const auto dir = home.root() / "p";
  std::filesystem::create_directories(dir);
  const auto path = dir / "prefs.json";
  const Map a = {{"theme", "dark"}, {"lang", std::string(4000, 'a')}};
  const Map b = {{"theme", "light"}, {"lang", std::string(6000, 'b')}};
  ASSERT_TRUE(write(path, a).ok());
  std::atomic<bool> done{false};
  std::atomic<int> failures{0};
  auto writer = [&](const Map& map) {
    for (int i = 0; i < 100; ++i) {
      if (!write(path, map).ok()) ++failures;
    }
  };
  std::thread wa(writer, std::cref(a)), wb(writer, std::cref(b));
  std::thread reader([&] {
    while (!done) {
      const Map seen = load(path).map;
      if (seen != a && seen != b) ++failures;
    }
  });
  wa.join();
  wb.join();
  done = true;
  reader.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(folder_names(dir), std::vector<std::string>{"prefs.json"});
}

// The file holds the unresolved sends: it is the user's alone (0600, its folder 0700) whatever the
// umask, an older file or folder open to others is tightened by the next write, and no write
// reads or changes the process umask (another thread's file would be created without one).
TEST(PrefsFile, FileAndFolderAreTheUsersAloneWhateverTheUmask) {
  testing::TempHome home;
  struct Case {
    mode_t umask;
    std::optional<mode_t> old_folder;  // none: the write creates the folder
    std::optional<mode_t> old_file;    // none: no file yet
  } cases[] = {
      {0, std::nullopt, std::nullopt},
      {022, std::nullopt, std::nullopt},
      {002, std::nullopt, std::nullopt},
      {022, 0755, 0644},
      {0, 0777, 0666},
      {077, 0700, 0640},
  };
  int n = 0;
  for (const auto& c : cases) {
    const auto dir = home.root() / ("data" + std::to_string(n++)) / "app";
    const auto path = dir / "prefs.json";
    if (c.old_folder) {
      std::filesystem::create_directories(dir);
      ASSERT_EQ(::chmod(dir.c_str(), *c.old_folder), 0);
    }
    if (c.old_file) {
      write_file(path, "{}");
      ASSERT_EQ(::chmod(path.c_str(), *c.old_file), 0);
    }
    const auto saved = static_cast<mode_t>(::syscall(SYS_umask, c.umask));
    umask_calls = 0;
    for (int i = 0; i < 3; ++i) {
      auto r = write(path, {{"pendingSends", "[{\"idempotencyKey\":\"k\"}]"}});
      EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error());
    }
    const int calls = umask_calls;
    const auto during = static_cast<mode_t>(::syscall(SYS_umask, saved));
    EXPECT_EQ(calls, 0) << std::oct << c.umask;
    EXPECT_EQ(during, c.umask);
    EXPECT_EQ(mode_of(path), "600") << std::oct << c.umask;
    EXPECT_EQ(mode_of(dir), "700") << std::oct << c.umask;
    EXPECT_EQ(load(path).map.size(), 1u);
  }
  // A folder that is a link is used as it is; what it points to is not changed.
  const auto target = home.root() / "elsewhere";
  std::filesystem::create_directories(target);
  ASSERT_EQ(::chmod(target.c_str(), 0755), 0);
  std::filesystem::create_directory_symlink(target, home.root() / "linked");
  ASSERT_TRUE(write(home.root() / "linked" / "prefs.json", {}).ok());
  EXPECT_EQ(mode_of(target), "755");
  EXPECT_EQ(mode_of(target / "prefs.json"), "600");
}

TEST(PrefsFile, StaleTemporariesAreRemovedAtStart) {
  testing::TempHome home;
  const auto dir = home.root() / "p";
  std::filesystem::create_directories(dir);
  const auto path = dir / "prefs.json";
  write_file(path, R"({"a":"1"})");
  write_file(dir / "prefs.json.tmp", "{");
  write_file(dir / "prefs.json.tmp.Ab12Cd", "");
  write_file(dir / "prefs.json.tmp.notours", "keep");
  write_file(dir / "other.json.tmp", "keep");
  remove_stale_temps(path);
  EXPECT_EQ(folder_names(dir),
            (std::vector<std::string>{"other.json.tmp", "prefs.json", "prefs.json.tmp.notours"}));
  EXPECT_EQ(load(path).map, (Map{{"a", "1"}}));
  remove_stale_temps(home.root() / "missing" / "prefs.json");  // no folder: nothing to do
}

}  // namespace
}  // namespace vorlo::prefs
