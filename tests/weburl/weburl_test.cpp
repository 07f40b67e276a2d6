#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "weburl/weburl.hpp"

namespace vorlo::weburl {
namespace {

TEST(WebUrl, SerialisesAsBrowsersDo) {
  struct Case {
    std::string in;
    std::optional<std::string> href;
  } cases[] = {
      {"HTTPS://Etherscan.IO/tx/1", "https://etherscan.io/tx/1"},
      {"https://vorlo.example:443", "https://vorlo.example/"},
      {"https://vorlo.example:0443/a", "https://vorlo.example/a"},
      {"http://vorlo.example:80/", "http://vorlo.example/"},
      {"https://vorlo.example:8443/", "https://vorlo.example:8443/"},
      {"https://vorlo.example:70000/", std::nullopt},
      {"  https://vorlo.example/a\tb\n ", "https://vorlo.example/ab"},
      {"https://vorlo.example/a/./b/../c", "https://vorlo.example/a/c"},
      {"https://vorlo.example/a b?q=\"x\"#f g", "https://vorlo.example/a%20b?q=%22x%22#f%20g"},
      {"https:\\\\vorlo.example\\a", "https://vorlo.example/a"},
      {"https:vorlo.example", "https://vorlo.example/"},
      {"https://a@b@vorlo.example/", "https://a%40b@vorlo.example/"},
      {"https://user:@vorlo.example/", "https://user@vorlo.example/"},
      {"https://0x7f.1/", "https://127.0.0.1/"},
      {"https://[::1]/", "https://[::1]/"},
      {"https://", std::nullopt},
      {"https://b\xC3\xBC" "cher.example/", std::nullopt},
      {"https://vorlo.example%2F/", std::nullopt},
      {"/relative/path", std::nullopt},
      {"vorlo.example/x", std::nullopt},
      {"1http://x/", std::nullopt},
      {"VorloWallet://Confirm?token=Ab", "vorlowallet://Confirm?token=Ab"},
      {"vorlowallet:opaque", "vorlowallet:opaque"},
      {"vorlowallet://h\xC3\xBC/x", "vorlowallet://h%C3%BC/x"},
      {"mailto:someone@vorlo.example", "mailto:someone@vorlo.example"},
      // Only the browser's percent-encode sets are escaped after the host.
      {"vorlowallet://Confirm/a|b", "vorlowallet://Confirm/a|b"},
      {"https://vorlo.example/a[b]^c|d\\e?x=[1]|^#[f]", "https://vorlo.example/a[b]^c|d/e?x=[1]|^#[f]"},
      {"https://vorlo.example/{x}`y?q='a'`#`f`", "https://vorlo.example/%7Bx%7D%60y?q=%27a%27`#%60f%60"},
      {"vorlowallet://h/a'b?c'd", "vorlowallet://h/a'b?c'd"},
      {"https://vorlo.example/%zz/%41", "https://vorlo.example/%zz/%41"},
      {" \x01\x1fhttps://vorlo.example/x\x1f ", "https://vorlo.example/x"},
  };
  for (const auto& c : cases) {
    auto parsed = parse(c.in);
    ASSERT_EQ(parsed.has_value(), c.href.has_value()) << c.in;
    if (parsed) {
      EXPECT_EQ(parsed->href, *c.href) << c.in;
    }
  }
}

TEST(WebUrl, StrictFormForUriLibraries) {
  auto parsed = parse("vorlowallet://Confirm/a|b%zz?x=[1]^#{f}");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(rfc3986_href(*parsed), "vorlowallet://Confirm/a%7Cb%25zz?x=%5B1%5D%5E#%7Bf%7D");
  auto ipv6 = parse("http://[::1]:8080/a|b");
  ASSERT_TRUE(ipv6);
  EXPECT_EQ(rfc3986_href(*ipv6), "http://[::1]:8080/a%7Cb");
}

}  // namespace
}  // namespace vorlo::weburl
