#pragma once
// Absolute URLs read the way a browser reads them: stripped white space, scheme and special-scheme
// hosts in lower case, "\" as "/" in special URLs, a special host that is an IPv4 address (all of
// it, last label numeric) written as a dotted quad, default ports dropped, dot segments removed,
// and in path, query and fragment only the characters of the browser's percent-encode sets
// escaped. Hosts that need IDNA mapping (non-ASCII) are refused rather than guessed.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorlo::weburl {

enum class HostType {
  Domain,  // a special URL's name, lower case
  Ipv4,    // dotted quad
  Ipv6,    // in brackets, compressed
  Opaque,  // a non-special URL's host, as written (non-ASCII escaped)
};

struct WebUrl {
  std::string scheme;                        // lower case, without ":"
  std::optional<std::string> host;           // present with an authority; lower case for special schemes
  HostType host_type = HostType::Opaque;     // meaningful when `host` is present
  std::optional<std::uint16_t> port;         // an explicit port that is not the scheme's default
  bool credentials = false;                  // a user name or password before the host
  std::string href;                          // the serialisation
  std::size_t path_offset = 0;               // where the path starts in `href`
};

// Parses an absolute URL; none when a browser's parser would fail on it without a base URL.
std::optional<WebUrl> parse(std::string_view input);

// `href` in the stricter RFC 3986 form that URI libraries accept: the characters a browser leaves
// raw after the host but RFC 3986 does not ("|", "[", "^", a "%" that starts no escape...) are
// percent-encoded.
std::string rfc3986_href(const WebUrl& url);

// One of RFC 3986's unreserved characters: an ASCII letter or digit, "-", ".", "_" or "~".
bool is_unreserved_char(char c);

// http, https, ws, wss, ftp and file.
bool is_special_scheme(std::string_view scheme);

}  // namespace vorlo::weburl
