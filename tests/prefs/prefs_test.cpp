#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fstream>
#include <algorithm>
#include <atomic>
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
  struct Case {
    std::optional<std::string> content;  // none: no file
    Map expected;
  } cases[] = {
      {std::nullopt, {}},
      {"{\"language\": \"tr-TR\", \"a\": \"\"}\n\t ", {{"language", "tr-TR"}, {"a", ""}}},
      {"{}", {}},
      {"{\"language\": 1}", {}},
      {"{\"a\": \"b\", \"c\": null}", {}},
      {"{\"a\": \"b\"} x", {}},
      {"{\"a\": \"b\"}{}", {}},
      {"{\"a\": \"\xff\"}", {}},
      {"\xff{\"a\": \"b\"}", {}},
      {"[\"a\"]", {}},
      {"\"a\"", {}},
      {"", {}},
      {"{\"a\": \"b\"", {}},
      {"{\"q\": \"\\\"\\\\\\n\\u0001\"}", {{"q", "\"\\\n\x01"}}},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(path);
    if (c.content) write_file(path, *c.content);
    EXPECT_EQ(load(path), c.expected) << c.content.value_or("(no file)");
    // Loading never touches the file.
    if (c.content) {
      EXPECT_EQ(read_file(path), *c.content);
    }
  }
  // A folder where the file should be is unreadable.
  std::filesystem::remove(path);
  std::filesystem::create_directories(path);
  EXPECT_EQ(load(path), Map{});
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
  EXPECT_EQ(load(path), map);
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
  EXPECT_EQ(load(path), (Map{{"a", "1"}}));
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
      const Map seen = load(path);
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
    EXPECT_EQ(load(path).size(), 1u);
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
  EXPECT_EQ(load(path), (Map{{"a", "1"}}));
  remove_stale_temps(home.root() / "missing" / "prefs.json");  // no folder: nothing to do
}

}  // namespace
}  // namespace vorlo::prefs
