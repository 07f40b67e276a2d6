#pragma once
// Absolute URLs read the way a browser reads them: Boost.URL does the RFC 3986 parsing, and the
// browser rules that matter here are applied around it (stripped white space, scheme and
// special-scheme hosts in lower case, "\" as "/" in special URLs, default ports dropped, dot
// segments removed, and in path, query and fragment only the characters of the browser's
// percent-encode sets escaped). Hosts that need IDNA mapping (non-ASCII) are refused rather than
// guessed.

#include <optional>
#include <string>
#include <string_view>

namespace vorlo::weburl {

struct WebUrl {
  std::string scheme;               // lower case, without ":"
  std::optional<std::string> host;  // present when the URL has an authority; lower case for special schemes
  std::string href;                 // the serialisation
  std::size_t path_offset = 0;      // where the path starts in `href`
};

// Parses an absolute URL; none when a browser's parser would fail on it without a base URL.
std::optional<WebUrl> parse(std::string_view input);

// `href` in the stricter RFC 3986 form that URI libraries accept: the characters a browser leaves
// raw after the host but RFC 3986 does not ("|", "[", "^", a "%" that starts no escape...) are
// percent-encoded.
std::string rfc3986_href(const WebUrl& url);

// http, https, ws, wss, ftp and file.
bool is_special_scheme(std::string_view scheme);

}  // namespace vorlo::weburl
