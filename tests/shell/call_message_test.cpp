#include <gtest/gtest.h>

#include "shell/call_message.hpp"

namespace vorlo::shell {
namespace {

std::string call_with_args(const std::string& args) { return R"({"cmd":"prefs_set","args":)" + args + "}"; }

std::string nested(std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); }

TEST(CallMessage, ReadsCommandAndArguments) {
  auto ok = read_call_message(call_with_args(R"({"key":"k","value":"v"})"));
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(ok->command, "prefs_set");
  EXPECT_EQ(ok->args, Json({{"key", "k"}, {"value", "v"}}));

  auto bare = read_call_message(R"({"cmd":"app_version"})");
  ASSERT_TRUE(bare.ok());
  EXPECT_EQ(bare->args, Json::object());

  for (const char* bad : {"", "not json", "[]", R"({"args":{}})", R"({"cmd":7})"}) {
    auto r = read_call_message(bad);
    ASSERT_FALSE(r.ok()) << bad;
    EXPECT_EQ(r.error().text, "invalid call") << bad;
    EXPECT_EQ(r.error().command, "") << bad;
  }
}

// The parsed value keeps the last of a repeated member; the reader notes the repeats of each
// argument's object, and only those.
TEST(CallMessage, NotesTheMembersAnArgumentsObjectRepeats) {
  auto r = read_call_message(
      R"({"cmd":"c","args":{"labels":{"open":"a","lock":"b","open":"c","open":"d","deep":{"x":1,"x":2}},)"
      R"("list":[{"y":1,"y":2}],"plain":"p","plain":"q","args":{"z":1,"z":2},"other":{"lock":1}}})");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->args["labels"]["open"], "d");
  EXPECT_EQ(r->repeated_fields, (RepeatedFields{{"labels", {"open", "open"}}, {"args", {"z"}}}));

  auto again = read_call_message(R"({"args":{"a":{"k":1,"k":2}},"cmd":"c","args":{"a":{"k":1}}})");
  ASSERT_TRUE(again.ok());
  EXPECT_TRUE(again->repeated_fields.empty()) << "only the \"args\" the reader keeps counts";
}

// Arguments nested 200,000 levels deep used to end the process when they were copied.
TEST(CallMessage, DeepOrHugeArgumentsAreInvalidArgs) {
  auto at_limit = read_call_message(call_with_args(nested(kMaxCallArgsDepth)));
  ASSERT_TRUE(at_limit.ok());

  for (std::size_t levels : {kMaxCallArgsDepth + 1, std::size_t{200'000}}) {
    auto r = read_call_message(call_with_args(nested(levels)));
    ASSERT_FALSE(r.ok()) << levels;
    EXPECT_EQ(r.error().command, "prefs_set");
    EXPECT_EQ(r.error().text, "invalid args `args` for command `prefs_set`: arguments nested deeper than 128 levels");
  }

  // The size limit, with a small limit: the default one (64 MiB) reads the same way.
  const std::string big = call_with_args(R"({"content":")" + std::string(10'000, 'a') + R"("})");
  EXPECT_TRUE(read_call_message(big).ok());
  auto huge = read_call_message(big, {kMaxCallArgsDepth, 4096});
  ASSERT_FALSE(huge.ok());
  EXPECT_EQ(huge.error().text, "invalid args `args` for command `prefs_set`: arguments larger than 4096 bytes");
}

}  // namespace
}  // namespace vorlo::shell
