// The URL reader through its callers, on arbitrary text: what it writes reads back as the same
// URL (the text, host, kind of host, port and user information), and it writes "//" after the
// scheme only for a URL that has a host, so a deep link accepted as "vorlowallet://" has one.
// open_external hands on only an https link whose host is the one judged. A base URL that the
// start-up rules accept has no user information, is plain http only to a host that is loopback,
// and is read by libcurl with the host and port that were checked.

#include <arpa/inet.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "curl/curl.hpp"
#include "external/external.hpp"
#include "net/net.hpp"
#include "weburl/weburl.hpp"

namespace {

using vorlo::weburl::HostType;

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

// libcurl's own reading of `url`: its host and port ("" when it names none), or none.
std::optional<std::pair<std::string, std::string>> curl_reading(const std::string& url) {
  const auto& lib = vorlo::curl::api();
  check(lib.ok());
  CURLU* u = lib->url();
  check(u != nullptr);
  std::optional<std::pair<std::string, std::string>> out;
  if (lib->url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
    char* host = nullptr;
    char* port = nullptr;
    if (lib->url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
      out.emplace(host, "");
      if (lib->url_get(u, CURLUPART_PORT, &port, 0) == CURLUE_OK) out->second = port;
    }
    lib->free(host);
    lib->free(port);
  }
  lib->url_cleanup(u);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto url = vorlo::weburl::parse(text);
  if (url) check_reads_back(*url);

  if (auto opened = vorlo::external::allowed_external_url(text)) {
    check(url && *opened == url->href && url->scheme == "https" && url->host && !url->host->empty());
  }

  auto base = vorlo::net::detail::read_base_url(text);
  if (base.ok()) {
    check(url && !url->credentials);
    const auto& b = base->base;
    const std::string host(b.encoded_host());
    check(url->host == host);
    check(b.scheme() == "https" || (b.scheme() == "http" && loopback(host)));
    auto curl = curl_reading(std::string(b.buffer()));
    check(curl.has_value());
    check(curl->first == host);
    check(curl->second == std::string(b.port()));
  }
  return 0;
}
