/*
 * Runs tables of log text through redact() and compares each result with an exact expected string.
 * The first tests take the key=value, e-mail and long-word rules one at a time, then values of a
 * mebibyte and text on which several rules meet. One test drives detail::Pattern directly with its
 * own patterns, since it needs searches that exhaust the engine. Lines that must stay unchanged
 * sit beside those that must change, so a rule that grows too greedy fails as well.
 */
#include <gtest/gtest.h>

#include "files/detail/pcre.hpp"
#include "files/files.hpp"

namespace vorlo::files {
namespace {

struct Case {
  std::string in;
  std::string out;
};

// EXPECT_EQ lets the remaining cases run after a mismatch, and the input is printed because the
// two results alone may not show which case failed.
void expect_redacted(const std::vector<Case>& cases) {
  for (const auto& c : cases) EXPECT_EQ(redact(c.in), c.out) << c.in;
}

const std::string k30 = "abcdefghijklmnopqrstuvwxyz0123";  // 30 letters and digits

// A key counts only when no letter, digit or underscore touches its front: mytoken=, _pin= and
// épin= stay, while x-csrf-token: matches after its hyphen. Case is folded by Unicode rules, so a
// long s (U+017F) starts "secret" too. After a bare key the value ends at white space even inside
// quotes, which is why token="abc def" leaves def" behind.
TEST(Redaction, KeyValueRule) {
  expect_redacted({
      {"password=hunter2, next=1", "password=[redacted], next=1"},
      {"Cookie: _barong_session=abc123; path=/", "Cookie: [redacted]; path=/"},
      {"PIN = 1234 ok", "PIN = [redacted] ok"},
      {"Password:\tsw0rd", "Password:\t[redacted]"},
      {"pin:\u00A0123", "pin:\u00A0[redacted]"},
      {R"({"password":"x","pin":"1"})", R"({"password":"[redacted]","pin":"[redacted]"})"},
      {R"(token="abc def" end)", R"(token=[redacted] def" end)"},
      // A single-quoted value goes like a double-quoted one.
      {"token='abc'", "token=[redacted]'"},
      {"password='hunter2' next=1", "password=[redacted]' next=1"},
      {"authorization: Bearer " + k30, "authorization: Bearer [redacted]"},
      {"mytoken=abc xtoken=1", "mytoken=abc xtoken=1"},
      {"otp_code=123456", "otp_code=[redacted]"},
      {"otp=123456 otpx=1 token_x=2 _pin=3", "otp=[redacted] otpx=1 token_x=2 _pin=3"},
      {"x-csrf-token: a1 csrf_token=b2 csrf-token=c3 CSRFTOKEN=d4", "x-csrf-token: [redacted] csrf_token=[redacted] csrf-token=[redacted] CSRFTOKEN=[redacted]"},
      {"device_token=dt1;secret=s2", "device_token=[redacted];secret=[redacted]"},
      {"\u00E9pin=1 \u017Fecret=2", "\u00E9pin=1 \u017Fecret=[redacted]"},
      {"pin=", "pin="},
      {"token=" + k30, "token=[redacted]"},
  });
}

TEST(Redaction, EmailRule) {
  expect_redacted({
      {"user john.doe@example.com logged in", "user j***@example.com logged in"},
      {"a@b.co.uk", "a***@b.co.uk"},
      {"device_email=jane+x@mail.example.org", "device_email=j***@mail.example.org"},
      {"root@localhost x@host.c", "root@localhost x@host.c"},
      {"<bob@example.com>", "<b***@example.com>"},
  });
}

TEST(Redaction, LongWordRule) {
  // 25 and 26 characters straddle the threshold: 26 become the first six, an ellipsis and the last
  // four. An underscore or accented letter at either end leaves the word whole.
  const std::string k25 = k30.substr(0, 25);
  const std::string k26 = k30.substr(0, 26);
  expect_redacted({
      {k26, "abcdef\u2026wxyz"},
      {k25, k25},
      {"id " + k30 + ".", "id abcdef\u20260123."},
      {"_" + k30, "_" + k30},
      {k30 + "_", k30 + "_"},
      {"\u00E9" + k30, "\u00E9" + k30},
      {k30 + "\u00FC", k30 + "\u00FC"},
      {"tx-" + k30, "tx-abcdef\u20260123"},
      {"0x" + k30 + k30, "0xabcd\u20260123"},
  });
}

// No rule keeps engine state per character of what it matches: values of a mebibyte are
// redacted like short ones, and the text after them too.
TEST(Redaction, ValuesOfAnyLength) {
  constexpr std::size_t kMiB = 1024 * 1024;
  // Appends whole units, so an escape pair is never split; the result may run slightly past
  // `bytes`.
  auto repeat = [](std::string_view unit, std::size_t bytes) {
    std::string out;
    while (out.size() < bytes) out += unit;
    return out;
  };
  // Follows each huge value to prove that the search went on: one secret for the key rule, one
  // word for the long-word rule. It starts with a line break, which also ends the value that lacks
  // a closing quote.
  const std::string after = "\npassword=hunter2 " + k30;
  const std::string after_redacted = "\npassword=[redacted] abcdef\u20260123";
  expect_redacted({
      {R"({"pin":")" + repeat("a", kMiB) + R"("})" + after, R"({"pin":"[redacted]"})" + after_redacted},
      {R"({"pin":")" + repeat(R"(\")", kMiB) + R"("})" + after, R"({"pin":"[redacted]"})" + after_redacted},
      {R"({"pin":")" + repeat("a", kMiB) + after, R"({"pin":"[redacted])" + after_redacted},
      {R"({'pin':')" + repeat(R"(\'a)", kMiB) + "'}" + after, "{'pin':'[redacted]'}" + after_redacted},
      {R"(body="{\"pin\":\")" + repeat(R"(\\\"a)", kMiB) + R"(\"}")" + after,
       R"(body="{\"pin\":\"[redacted]\"}")" + after_redacted},
      {R"({"pin":[)" + repeat(R"("a",[1,{"b":"]"}],)", kMiB) + "0]}" + after, R"({"pin":[redacted]})" + after_redacted},
      {"token=" + repeat("a.", kMiB) + after, "token=[redacted]" + after_redacted},
      {"authorization: Xyz " + repeat("a", kMiB) + after, "authorization: [redacted]" + after_redacted},
      {"x " + repeat("a", kMiB) + "b " + after, "x aaaaaa\u2026aaab " + after_redacted},
      {"x " + repeat("a_", kMiB) + "b " + after, "x a_a_a_\u2026_a_b " + after_redacted},
      {"x " + repeat("a", kMiB) + "@example.com" + after, "x a***@example.com" + after_redacted},
  });
}

// A search the engine cannot finish is tried again line by line; only the lines it still
// cannot search are left out, each with a marker, and the search goes on after them.
TEST(Pattern, FailedSearchesFailClosed) {
  using detail::kUnchecked;
  using detail::Pattern;
  // The last two cases take 30 of these: (?:a+)+ can split 30 letters in 2^29 ways, far over the
  // limit of 20000.
  const std::string run(5000, 'a');
  struct Case {
    const char* what;
    const char* pattern;
    std::string in;
    std::string out;
  } cases[] = {
      {"more stack than the JIT has: the interpreter finds the same matches",
       R"((?:a|b)+c)", "x " + run + "c y\nz ac", "x [R] y\nz [R]"},
      {"an attempt that fails on its line; a match that joins the next line",
       R"(x(?:a|b)+c|k\s*=\s*v)", "x" + run + "y k =\n v\nk=v", "x" + run + "y [R]\n[R]"},
      {"over the match limit: that line is left out",
       R"((*LIMIT_MATCH=20000)(?:a+)+b)", "ok ab\n" + run.substr(0, 30) + "c b\nab\n",
       "ok [R]\n" + std::string(kUnchecked) + "\n[R]\n"},
      {"left out from where the search stood, to the end",
       R"((*LIMIT_MATCH=20000)(?:a+)+b)", "ab " + run.substr(0, 30) + "c b", "[R]" + std::string(kUnchecked)},
  };
  for (const auto& c : cases) EXPECT_EQ(Pattern(c.pattern).replace_all(c.in, "[R]"), c.out) << c.what;
}

// The e-mail rule has to come before the long-word rule, or the 30-character name would be
// shortened to abcdef…0123 first.
TEST(Redaction, RulesSeeEarlierOutput) {
  // "[redacted]" is not shortened, the e-mail's "***" stops a long word.
  EXPECT_EQ(redact("secret=" + k30 + " mail " + k30 + "@example.com"),
            "secret=[redacted] mail a***@example.com");
  EXPECT_EQ(redact("header line\nsecond " + k30 + "\n"), "header line\nsecond abcdef\u20260123\n");
}

}  // namespace
}  // namespace vorlo::files
