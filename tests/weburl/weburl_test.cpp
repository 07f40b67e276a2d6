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

// A host is one host, all of it: a name that merely begins with a dotted quad stays a name (with
// its port), and only a host whose last label is a number is read as an IPv4 address.
TEST(WebUrl, HostThatBeginsWithADottedQuadIsKeptWhole) {
  struct Case {
    std::string in;
    std::optional<std::string> href;  // none: no URL
    std::string host;
    HostType type = HostType::Domain;
    std::optional<std::uint16_t> port;
  } cases[] = {
      {"http://127.0.0.1.example.com:8080/api", "http://127.0.0.1.example.com:8080/api", "127.0.0.1.example.com",
       HostType::Domain, 8080},
      {"http://127.0.0.1x/a", "http://127.0.0.1x/a", "127.0.0.1x"},
      {"https://1.2.3.4.explorer.example/tx/1", "https://1.2.3.4.explorer.example/tx/1", "1.2.3.4.explorer.example"},
      {"http://127%2e0.0.1.example.com/api/v2", "http://127.0.0.1.example.com/api/v2", "127.0.0.1.example.com"},
      {"http://%31%32%37.0.0.1.example.com:8080/api/v2", "http://127.0.0.1.example.com:8080/api/v2",
       "127.0.0.1.example.com", HostType::Domain, 8080},
      {"http://1.2.3.4.example.com.:80/", "http://1.2.3.4.example.com./", "1.2.3.4.example.com."},
      {"http://u:p:q@10.0.0.1-a:81/", "http://u:p:q@10.0.0.1-a:81/", "10.0.0.1-a", HostType::Domain, 81},
      {"http://999.example/", "http://999.example/", "999.example"},
      // Non-special hosts are opaque: never read as addresses, and never cut.
      {"vorlowallet://10.0.0.1.confirm/x", "vorlowallet://10.0.0.1.confirm/x", "10.0.0.1.confirm", HostType::Opaque},
      {"vorlowallet://10.0.0.1/x", "vorlowallet://10.0.0.1/x", "10.0.0.1", HostType::Opaque},
      {"vorlowallet://10.0.0.1:8/x", "vorlowallet://10.0.0.1:8/x", "10.0.0.1", HostType::Opaque, 8},
      // Addresses: the whole host is one.
      {"http://127.0.0.1:8080/", "http://127.0.0.1:8080/", "127.0.0.1", HostType::Ipv4, 8080},
      {"http://127.0.0.1.:8080/", "http://127.0.0.1:8080/", "127.0.0.1", HostType::Ipv4, 8080},
      {"http://%31%32%37.0.0.1:8080/api/v2", "http://127.0.0.1:8080/api/v2", "127.0.0.1", HostType::Ipv4, 8080},
      {"http://0x7f.1/", "http://127.0.0.1/", "127.0.0.1", HostType::Ipv4},
      {"http://[::1]:8080/", "http://[::1]:8080/", "[::1]", HostType::Ipv6, 8080},
      // A last label that is a number makes the host an address, or nothing.
      {"http://1.2.3.4.5/", std::nullopt, ""},
      {"http://127.0.0.256/", std::nullopt, ""},
      {"http://example.com.1/", std::nullopt, ""},
      {"http://1.2.3.4.0x10/", std::nullopt, ""},
      {"http://127.0.0.1:8o/", std::nullopt, ""},
      {"http://[::1]x/", std::nullopt, ""},
      {"http://[::1/", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    auto parsed = parse(c.in);
    ASSERT_EQ(parsed.has_value(), c.href.has_value()) << c.in << " -> " << (parsed ? parsed->href : "");
    if (!parsed) continue;
    EXPECT_EQ(parsed->href, *c.href) << c.in;
    EXPECT_EQ(parsed->host, c.host) << c.in;
    EXPECT_EQ(parsed->host_type, c.type) << c.in;
    EXPECT_EQ(parsed->port, c.port) << c.in;
    EXPECT_EQ(rfc3986_href(*parsed), *c.href) << c.in;
  }
}

// What the parser writes it reads again as the same URL: a path without a host that starts with
// "//" keeps the "/." that stops it from reading back as a host, and an escaped host character
// is refused like the raw one it stands for, since the host is written decoded.
TEST(WebUrl, SerialisationReadsBackAsTheSameUrl) {
  struct Case {
    std::string in;
    std::optional<std::string> href;
  } cases[] = {
      {"vorlowallet:/.//receive?currency=btc", "vorlowallet:/.//receive?currency=btc"},
      {"vorlowallet:/..//receive", "vorlowallet:/.//receive"},
      {"vorlowallet:/a/..//receive", "vorlowallet:/.//receive"},
      {"vorlowallet:/%2e//x", "vorlowallet:/.//x"},
      {"vorlowallet:/./receive", "vorlowallet:/receive"},
      {"vorlowallet:///receive", "vorlowallet:///receive"},
      {"vorlowallet:receive", "vorlowallet:receive"},
      {"https://%22.etherscan.io/tx/1", std::nullopt},
      {"https://\".etherscan.io/tx/1", std::nullopt},
      {"https://%60.etherscan.io/", std::nullopt},
      {"https://%7B.etherscan.io/", std::nullopt},
      {"https://%7d.etherscan.io/", std::nullopt},
      {"https://a%3Cb.example/", std::nullopt},
      {"https://ex%41mple.com/", "https://example.com/"},
      {"https://a%26b.example/", "https://a&b.example/"},
  };
  for (const auto& c : cases) {
    auto parsed = parse(c.in);
    ASSERT_EQ(parsed.has_value(), c.href.has_value()) << c.in << " -> " << (parsed ? parsed->href : "");
    if (!parsed) continue;
    EXPECT_EQ(parsed->href, *c.href) << c.in;
    auto again = parse(parsed->href);
    ASSERT_TRUE(again) << parsed->href;
    EXPECT_EQ(again->href, parsed->href);
    EXPECT_EQ(again->host, parsed->host) << c.in;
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
