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

#include "curl_reading.hpp"
#include "updater/updater.hpp"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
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
  auto read = vorlo::fuzz::curl_reading(std::string(url));
  check(read.has_value());
  if (strict) {
    check(read->scheme == "https");
  } else {
    check(read->scheme == "http" && loopback(read->host.value_or(std::string())));
  }
  return 0;
}
