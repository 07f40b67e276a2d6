#pragma once
// Absolute URLs read the way a browser reads them: Boost.URL does the RFC 3986 parsing, and the
// browser rules that matter here are applied around it (stripped white space, scheme and
// special-scheme hosts in lower case, "\" as "/" in special URLs, default ports dropped, dot
// segments removed, characters a browser would escape percent-encoded). Hosts that need IDNA
// mapping (non-ASCII) are refused rather than guessed.

#include <optional>
#include <string>
#include <string_view>

namespace vorlo::weburl {

struct WebUrl {
  std::string scheme;               // lower case, without ":"
  std::optional<std::string> host;  // present when the URL has an authority; lower case for special schemes
  std::string href;                 // the serialisation
};

// Parses an absolute URL; none when a browser's parser would fail on it without a base URL.
std::optional<WebUrl> parse(std::string_view input);

// http, https, ws, wss, ftp and file.
bool is_special_scheme(std::string_view scheme);

}  // namespace vorlo::weburl
