#pragma once
// libcurl's own reading of a URL, for the targets that check that what was judged is what
// libcurl, which sends the request, will read.

#include <cstdlib>
#include <optional>
#include <string>

#include "curl/curl.hpp"

namespace vorlo::fuzz {

struct CurlReading {
  std::string scheme;
  std::optional<std::string> host;
  std::string port;  // "" when the URL names none
};

// None when libcurl refuses the URL. The text goes as a C string, up to its first NUL byte, as
// every caller of libcurl hands it on.
inline std::optional<CurlReading> curl_reading(const std::string& url) {
  const auto& lib = curl::api();
  if (!lib.ok()) std::abort();
  CURLU* u = lib->url();
  if (u == nullptr) std::abort();
  std::optional<CurlReading> out;
  if (lib->url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
    out.emplace();
    const std::pair<CURLUPart, std::string*> parts[] = {{CURLUPART_SCHEME, &out->scheme}, {CURLUPART_PORT, &out->port}};
    for (const auto& [part, into] : parts) {
      char* text = nullptr;
      if (lib->url_get(u, part, &text, 0) == CURLUE_OK) *into = text;
      lib->free(text);
    }
    char* host = nullptr;
    if (lib->url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK) out->host = host;
    lib->free(host);
  }
  lib->url_cleanup(u);
  return out;
}

}  // namespace vorlo::fuzz
