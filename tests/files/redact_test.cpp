#include <gtest/gtest.h>

#include "files/files.hpp"

namespace vorlo::files {
namespace {

struct Case {
  std::string in;
  std::string out;
};

void expect_redacted(const std::vector<Case>& cases) {
  for (const auto& c : cases) EXPECT_EQ(redact(c.in), c.out) << c.in;
}

const std::string k30 = "abcdefghijklmnopqrstuvwxyz0123";  // 30 letters and digits

TEST(Redaction, KeyValueRule) {
  expect_redacted({
      {"password=hunter2, next=1", "password=[redacted], next=1"},
      {"Cookie: _barong_session=abc123; path=/", "Cookie: [redacted]; path=/"},
      {"PIN = 1234 ok", "PIN = [redacted] ok"},
      {"Password:\tsw0rd", "Password:\t[redacted]"},
      {"pin:\u00A0123", "pin:\u00A0[redacted]"},
      {R"({"password":"x","pin":"1"})", R"({"password":"[redacted]","pin":"[redacted]"})"},
      {R"(token="abc def" end)", R"(token=[redacted] def" end)"},
      {"token='abc'", "token='abc'"},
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

TEST(Redaction, RulesSeeEarlierOutput) {
  // "[redacted]" is not shortened, the e-mail's "***" stops a long word.
  EXPECT_EQ(redact("secret=" + k30 + " mail " + k30 + "@example.com"),
            "secret=[redacted] mail a***@example.com");
  EXPECT_EQ(redact("header line\nsecond " + k30 + "\n"), "header line\nsecond abcdef\u20260123\n");
}

}  // namespace
}  // namespace vorlo::files
