// The updater's check of a manifest's and a package's address, on arbitrary text: an address it
// takes is one that libcurl, which fetches it, reads as https; plain http passes only when
// loopback is allowed and libcurl reads the host as a loopback address or localhost. What passes
// without loopback passes with it.

#include <arpa/inet.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "curl/curl.hpp"
#include "updater/updater.hpp"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

// libcurl's reading of `url`: its scheme and host ("" when it names none), or none.
std::optional<std::pair<std::string, std::string>> curl_reading(const std::string& url) {
  const auto& lib = vorlo::curl::api();
  check(lib.ok());
  CURLU* u = lib->url();
  check(u != nullptr);
  std::optional<std::pair<std::string, std::string>> out;
  if (lib->url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
    char* scheme = nullptr;
    char* host = nullptr;
    if (lib->url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK) {
      out.emplace(scheme, "");
      if (lib->url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK) out->second = host;
    }
    lib->free(scheme);
    lib->free(host);
  }
  lib->url_cleanup(u);
  return out;
}

bool loopback(const std::string& host) {
  if (host == "localhost") return true;
  unsigned char bytes[16];
  if (::inet_pton(AF_INET, host.c_str(), bytes) == 1) return bytes[0] == 127;
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    static const unsigned char one[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    return ::inet_pton(AF_INET6, host.substr(1, host.size() - 2).c_str(), bytes) == 1 &&
           std::equal(bytes, bytes + 16, one);
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view url(reinterpret_cast<const char*>(data), size);
  const bool strict = vorlo::updater::check_download_url(url, false).ok();
  const bool with_loopback = vorlo::updater::check_download_url(url, true).ok();
  check(!strict || with_loopback);
  if (!with_loopback) return 0;
  // The fetch hands libcurl the text up to its first NUL byte, as this does.
  auto read = curl_reading(std::string(url));
  check(read.has_value());
  if (strict) {
    check(read->first == "https");
  } else {
    check(read->first == "http" && loopback(read->second));
  }
  return 0;
}
