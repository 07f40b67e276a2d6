// The URL reader through its callers, on arbitrary text: what it writes reads back as the same
// URL (the text, host, kind of host, port and user information), and it writes "//" after the
// scheme only for a URL that has a host, so a deep link accepted as "vorlowallet://" has one.
// open_external hands on only an https link whose host is one of the allowed sites or a
// sub-domain of one, the host judged. A base URL that the start-up rules accept has no user
// information, no query and no fragment, is plain http only to a host that is loopback, is read
// by libcurl with the host and port that were checked, and a request's path put after it stays
// the URL's path.

#include <arpa/inet.h>

#include <boost/url/parse.hpp>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "curl_reading.hpp"
#include "external/external.hpp"
#include "net/net.hpp"
#include "weburl/weburl.hpp"

namespace {

using vorlo::weburl::HostType;

constexpr std::string_view kRequestPath = "/peatio/account/balances";

void check(bool ok) {
  if (!ok) std::abort();
}

void check_reads_back(const vorlo::weburl::WebUrl& url) {
  auto again = vorlo::weburl::parse(url.href);
  check(again.has_value());
  check(again->href == url.href && again->host == url.host && again->port == url.port &&
        again->credentials == url.credentials && again->scheme == url.scheme);
  if (url.host) check(again->host_type == url.host_type);
  check(url.host.has_value() == (url.href.compare(url.scheme.size(), 3, "://") == 0));
}

bool loopback(std::string_view host) {
  const std::string text(host);
  unsigned char bytes[16];
  if (::inet_pton(AF_INET, text.c_str(), bytes) == 1) return bytes[0] == 127;
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    const std::string inner(host.substr(1, host.size() - 2));
    if (::inet_pton(AF_INET6, inner.c_str(), bytes) != 1) return false;
    static const unsigned char one[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    static const unsigned char mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    return std::equal(bytes, bytes + 16, one) || (std::equal(bytes, bytes + 12, mapped) && bytes[12] == 127);
  }
  return host == "localhost";
}

// One of the sites open_external may open, or a sub-domain of one, by a comparison of its own.
bool allowed_site(std::string_view host) {
  for (std::string_view site : vorlo::external::kExternalHosts) {
    if (host == site) return true;
    if (host.size() > site.size() && host.ends_with(site) && host[host.size() - site.size() - 1] == '.') return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto url = vorlo::weburl::parse(text);
  if (url) check_reads_back(*url);

  if (auto opened = vorlo::external::allowed_external_url(text)) {
    check(url && *opened == url->href && url->scheme == "https" && url->host && !url->host->empty());
    check(allowed_site(*url->host));
  }

  auto base = vorlo::net::detail::read_base_url(text);
  if (base.ok()) {
    check(url && !url->credentials);
    const auto& b = base->base;
    const std::string host(b.encoded_host());
    check(url->host == host);
    check(b.scheme() == "https" || (b.scheme() == "http" && loopback(host)));
    auto curl = vorlo::fuzz::curl_reading(std::string(b.buffer()));
    check(curl && curl->host == host && curl->port == std::string(b.port()));
    check(!b.has_query() && !b.has_fragment());
    check(url->href.find_first_of("?#", url->path_offset) == std::string::npos);
    // A request URL as the gateway builds it: the base without its trailing "/", then the path.
    std::string request(b.buffer());
    while (!request.empty() && request.back() == '/') request.pop_back();
    request += kRequestPath;
    auto sent = boost::urls::parse_uri(request);
    check(sent.has_value());
    check(sent->encoded_host() == host && !sent->has_query() && sent->encoded_path().ends_with(kRequestPath));
  }
  return 0;
}
