#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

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
  EXPECT_FALSE(std::filesystem::exists(temp_path(path)));
  ASSERT_TRUE(write(path, {}).ok());
  EXPECT_EQ(read_file(path), "{}");
}

TEST(PrefsFile, FailedWriteKeepsTheOldFile) {
  testing::TempHome home;
  const auto path = home.root() / "prefs.json";
  ASSERT_TRUE(write(path, {{"a", "1"}}).ok());
  // The temporary file cannot be created: a folder is in its place.
  std::filesystem::create_directories(temp_path(path));
  auto r = write(path, {{"a", "2"}});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Is a directory");
  EXPECT_EQ(load(path), (Map{{"a", "1"}}));
  // The folder cannot be created: a plain file is in its place.
  write_file(home.root() / "plain", "x");
  r = write(home.root() / "plain" / "prefs.json", {});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Not a directory");
}

}  // namespace
}  // namespace vorlo::prefs
