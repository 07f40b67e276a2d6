#include <gtest/gtest.h>

#include <string>

#include "base/expected.hpp"
#include "base/json_depth.hpp"
#include "base/utf8.hpp"

namespace vorlo {
namespace {

TEST(Utf8, ValidOnlyWhenStrict) {
  struct Case {
    std::string text;
    bool valid;
  } cases[] = {
      {"", true},
      {"plain ascii", true},
      {"Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xF0\x9F\x98\x80", true},  // 2, 3 and 4 bytes
      {"\xF4\x8F\xBF\xBF", true},                                         // U+10FFFF
      {"\xC0\xAF", false},                                                // overlong "/"
      {"\xE0\x80\xAF", false},                                            // overlong, 3 bytes
      {"\xF0\x80\x80\xAF", false},                                        // overlong, 4 bytes
      {"\xED\xA0\x80", false},                                            // surrogate U+D800
      {"\xF4\x90\x80\x80", false},                                        // above U+10FFFF
      {"\xC3", false},                                                    // cut off
      {"a\xE2\x82", false},                                               // cut off at the end
      {"\x80", false},                                                    // lone continuation
      {"\xC3\x28", false},                                                // bad continuation
      {"\xFF", false},
  };
  for (const auto& c : cases) EXPECT_EQ(valid_utf8(c.text), c.valid) << ::testing::PrintToString(c.text);
}

TEST(Utf8, FirstCharsCountsCharactersNotBytes) {
  const std::string text = "a\xC3\xBC\xE2\x82\xAC\xF0\x9F\x98\x80z";  // a ü € 😀 z
  EXPECT_EQ(first_chars(text, 0), "");
  EXPECT_EQ(first_chars(text, 2), "a\xC3\xBC");
  EXPECT_EQ(first_chars(text, 4), "a\xC3\xBC\xE2\x82\xAC\xF0\x9F\x98\x80");
  EXPECT_EQ(first_chars(text, 5), text);
  EXPECT_EQ(first_chars(text, 100), text);
}

TEST(Utf8, BlankIsOnlyUnicodeWhiteSpace) {
  EXPECT_TRUE(unicode_blank(""));
  EXPECT_TRUE(unicode_blank(" \t\r\n\v\f"));
  EXPECT_TRUE(unicode_blank("\xC2\xA0\xE1\x9A\x80\xE2\x80\x8A\xE2\x80\xA8\xE2\x80\xAF\xE2\x81\x9F\xE3\x80\x80"));
  EXPECT_FALSE(unicode_blank(" x "));
  EXPECT_FALSE(unicode_blank("\xE2\x80\x8B"));  // zero width space is no White_Space
  EXPECT_FALSE(unicode_blank("\xC2"));          // a cut-off sequence is not blank
  EXPECT_EQ(unicode_space_at("a\xE3\x80\x80", 1), 3u);
  EXPECT_EQ(unicode_space_at("a", 1), 0u);
}

TEST(JsonDepth, CountsNestingOutsideStrings) {
  const std::string deep_128 = std::string(128, '[') + std::string(128, ']');
  EXPECT_TRUE(json_within_depth(deep_128));
  EXPECT_FALSE(json_within_depth("[" + deep_128 + "]"));
  EXPECT_TRUE(json_within_depth(R"({"a":[{"b":1}]})", 3));
  EXPECT_FALSE(json_within_depth(R"({"a":[{"b":[]}]})", 3));
  // Brackets inside strings, also after an escaped quote, do not count.
  EXPECT_TRUE(json_within_depth(R"(["[[[[", "\"[[[[", "\\"])", 1));
  EXPECT_FALSE(json_within_depth(R"(["\\", [[]]])", 2));
  // Closing brackets never take the depth below zero, so they cannot buy room for more.
  EXPECT_FALSE(json_within_depth("]]]][[", 1));
  EXPECT_TRUE(json_within_depth("not json at all"));
}

TEST(Expected, HoldsAValueOrAnError) {
  Expected<std::string, int> value = std::string("x");
  ASSERT_TRUE(value.ok());
  EXPECT_EQ(*value, "x");
  EXPECT_EQ(value->size(), 1u);
  Expected<std::string, int> error = fail(7);
  ASSERT_FALSE(error.ok());
  EXPECT_EQ(error.error(), 7);
  Expected<void, std::string> done;
  EXPECT_TRUE(done.ok());
  Expected<void, std::string> failed = fail(std::string("no"));
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "no");
}

}  // namespace
}  // namespace vorlo
