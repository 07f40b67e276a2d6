#include <gtest/gtest.h>

#include <fstream>
#include <algorithm>
#include <atomic>
#include <sstream>
#include <thread>

#include "prefs/prefs.hpp"
#include "temp_home.hpp"

namespace vorlo::prefs {
namespace {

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
