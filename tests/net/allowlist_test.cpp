#include "net/allowlist.hpp"

#include <gtest/gtest.h>

#include "net/net.hpp"

namespace vorlo::net {
namespace {

TEST(Allowlist, TableCompilesInOrder) {
  auto rules = compile_allowlist();
  ASSERT_TRUE(rules.ok()) << rules.error();
  ASSERT_EQ(rules->size(), 34u);
  EXPECT_EQ(rules->front().pattern.source(), "^/barong/identity/sessions$");
  EXPECT_EQ(rules->back().pattern.source(), "^/sonic/public/config$");
}

TEST(Allowlist, BrokenPatternNamesTheCompilerError) {
  auto rules = compile_allowlist({{{"GET"}, "^/ok$"}, {{"GET"}, "^/broken($"}});
  ASSERT_FALSE(rules.ok());
  EXPECT_NE(rules.error().find("^/broken($"), std::string::npos) << rules.error();
}

TEST(Allowlist, AdmitsExactlyTheListedShapes) {
  auto rules = compile_allowlist();
  ASSERT_TRUE(rules.ok());
  const std::string arabic_12 = "\u0661\u0662";  // Arabic-Indic one, two
  const std::string arabic_3 = "\u0663";
  const std::string fullwidth_1 = "\uFF11";
  struct Case {
    std::string method;  // as the page sends it; upper-cased first like net_request does
    std::string path;
    bool admitted;
  } cases[] = {
      {"GET", "/peatio/account/balances", true},
      {"POST", "/peatio/account/balances", false},
      {"GET", "/peatio/account/withdraws", false},
      {"POST", "/peatio/account/withdraws", true},
      {"GET", "/peatio/account/deposits", false},
      {"GET", "/push/subscription", false},
      {"POST", "/push/subscription", false},
      {"DELETE", "/push/subscription", false},
      {"GET", "/custom/pnl", false},
      {"GET", "/info/useragent", false},
      {"get", "/peatio/account/balances", true},
      {"GeT", "/peatio/account/balances", true},
      {"POST", "/barong/identity/sessions", true},
      {"DELETE", "/barong/identity/sessions", true},
      {"POST", "/barong/identity/sessions/", false},
      {"GET", "/peatio/account/deposit_address/usdt.trc20", true},
      {"GET", "/peatio/account/deposit_address/USDT", false},
      {"GET", "/peatio/account/deposit_address/a-b", false},
      {"DELETE", "/barong/resource/devices/abc_DEF-12", true},
      {"PUT", "/barong/resource/devices/abc_DEF-12/pin", true},
      {"DELETE", "/barong/resource/devices/sessions/x", true},
      {"DELETE", "/barong/resource/devices/a/b", false},
      {"PATCH", "/peatio/account/beneficiaries/12/activate", true},
      {"PATCH", "/peatio/account/beneficiaries/12/activate?x=1", false},
      {"PATCH", "/peatio/account/beneficiaries/12/activate#x", false},
      {"GET", "/convert/../peatio/account/balances", false},
      // The pattern's class holds ".", but a dot segment is never admitted: the server would
      // resolve it to another path.
      {"GET", "/peatio/account/deposit_address/.", false},
      {"GET", "/peatio/account/deposit_address/.usdt", true},
      {"GET", "/peatio/account/deposit_address/usdt.", true},
      {"PUT", "/applogic/earn/positions/7", true},
      // Ids are ASCII digits only: digits of other scripts match no "\d".
      {"PATCH", "/peatio/account/beneficiaries/" + arabic_12 + "/resend_pin", false},
      {"PATCH", "/peatio/account/beneficiaries/" + fullwidth_1 + "/activate", false},
      {"DELETE", "/peatio/account/beneficiaries/" + arabic_12, false},
      {"DELETE", "/peatio/account/beneficiaries/" + arabic_3, false},
      {"DELETE", "/peatio/account/beneficiaries/" + fullwidth_1, false},
      {"DELETE", "/peatio/account/beneficiaries/1" + arabic_3, false},
      {"PUT", "/applogic/earn/positions/" + arabic_3, false},
      {"PUT", "/applogic/earn/positions/" + fullwidth_1, false},
      {"DELETE", "/peatio/account/beneficiaries/0123456789", true},
      {"GET", "/peatio/account/balances\n", false},  // "$" does not match before a final newline
      {"GET", "peatio/account/balances", false},
      {"GET", "", false},
      {"GET", "/PEATIO/account/balances", false},
      {"GET", "/x/peatio/account/balances", false},
      {"GET", "/peatio/account/balancesX", false},
      {"G\xC3\xA9T", "/peatio/account/balances", false},
      {"GET", "/peatio/account/deposit_address/\xff", false},  // invalid UTF-8 matches nothing
      {"GET", "/sonic/public/config", true},
      {"POST", "/convert/quote", true},
      {"GET", "/convert/quote", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_allowed(*rules, detail::ascii_upper(c.method), c.path), c.admitted)
        << c.method << " " << ::testing::PrintToString(c.path);
  }
}

}  // namespace
}  // namespace vorlo::net
