#include "weburl/weburl.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include <boost/url/ipv6_address.hpp>
// Boost.URL built into this area, once for the whole program: one shared library less to load
// at start.
#include <boost/url/src.hpp>

namespace vorlo::weburl {
namespace {

namespace urls = boost::urls;

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = lower(c);
  return out;
}

bool is_unreserved(char c) { return is_alpha(c) || is_digit(c) || c == '-' || c == '.' || c == '_' || c == '~'; }
bool is_sub_delim(char c) {
  switch (c) {
    case '!': case '$': case '&': case '\'': case '(': case ')': case '*': case '+': case ',': case ';': case '=':
      return true;
    default:
      return false;
  }
}

// Percent-encodes every byte that RFC 3986 does not allow raw in a component, where `extra`
// lists the delimiters the component may hold. A "%" that starts a valid escape stays.
std::string encode_component(std::string_view s, std::string_view extra) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    bool keep = false;
    if (c == '%') {
      keep = i + 2 < s.size() && is_hex(s[i + 1]) && is_hex(s[i + 2]);
    } else {
      keep = is_unreserved(c) || is_sub_delim(c) || extra.find(c) != std::string_view::npos;
    }
    if (keep) {
      out += c;
    } else {
      auto b = static_cast<unsigned char>(c);
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 0xF];
    }
  }
  return out;
}

// The browser's percent-encode sets for the parts after the host. Everything outside a set stays
// as it was written, "%" included, so "|", "[", "]" and "^" in a path stay raw.
enum class EncodeSet { C0Control, Fragment, Query, SpecialQuery, Path };

bool in_set(unsigned char c, EncodeSet set) {
  if (c < 0x20 || c > 0x7E) return true;  // C0 controls, DEL and every non-ASCII byte
  if (set == EncodeSet::C0Control) return false;
  if (c == ' ' || c == '"' || c == '<' || c == '>') return true;
  if (set == EncodeSet::Fragment) return c == '`';
  if (c == '#') return true;
  if (set == EncodeSet::Query) return false;
  if (set == EncodeSet::SpecialQuery) return c == '\'';
  return c == '?' || c == '`' || c == '{' || c == '}';
}

std::string percent_encode(std::string_view s, EncodeSet set) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    auto b = static_cast<unsigned char>(c);
    if (in_set(b, set)) {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 0xF];
    } else {
      out += c;
    }
  }
  return out;
}

// Hosts of non-special URLs may hold any non-ASCII text, escaped; special hosts are checked later.
std::string encode_host(std::string_view s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : s) {
    auto b = static_cast<unsigned char>(c);
    if (b >= 0x80) {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 0xF];
    } else {
      out += c;
    }
  }
  return out;
}

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

// One number of a browser's IPv4 host: decimal, "0x" hexadecimal or "0" octal.
std::optional<std::uint64_t> ipv4_number(std::string_view part) {
  if (part.empty()) return std::nullopt;
  int base = 10;
  if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
    part.remove_prefix(2);
    base = 16;
  } else if (part.size() >= 2 && part[0] == '0') {
    part.remove_prefix(1);
    base = 8;
  }
  if (part.empty()) return 0;
  std::uint64_t n = 0;
  for (char c : part) {
    int d;
    if (is_digit(c)) {
      d = c - '0';
    } else if (base == 16 && is_hex(c)) {
      d = lower(c) - 'a' + 10;
    } else {
      return std::nullopt;
    }
    if (d >= base) return std::nullopt;
    n = n * base + d;
    if (n > 0xFFFFFFFFull) n = 0x100000000ull;  // too large either way; keep it bounded
  }
  return n;
}

bool ends_in_number(std::string_view host) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= host.size(); ++i) {
    if (i == host.size() || host[i] == '.') {
      parts.push_back(host.substr(start, i - start));
      start = i + 1;
    }
  }
  if (parts.size() > 1 && parts.back().empty()) parts.pop_back();
  std::string_view last = parts.back();
  if (last.empty()) return false;
  bool all_digits = true;
  for (char c : last) all_digits = all_digits && is_digit(c);
  if (all_digits) return true;
  return ipv4_number(last).has_value() && last.size() >= 2 && last[0] == '0' && (last[1] == 'x' || last[1] == 'X');
}

// A browser's IPv4 parser; none when the host is not a valid address.
std::optional<std::string> parse_ipv4(std::string_view host) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= host.size(); ++i) {
    if (i == host.size() || host[i] == '.') {
      parts.push_back(host.substr(start, i - start));
      start = i + 1;
    }
  }
  if (parts.size() > 1 && parts.back().empty()) parts.pop_back();
  if (parts.size() > 4) return std::nullopt;
  std::vector<std::uint64_t> numbers;
  for (auto p : parts) {
    auto n = ipv4_number(p);
    if (!n) return std::nullopt;
    numbers.push_back(*n);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return std::nullopt;
  }
  std::uint64_t limit = 1;
  for (std::size_t i = 0; i < 5 - numbers.size(); ++i) limit *= 256;
  if (numbers.back() >= limit) return std::nullopt;
  std::uint64_t v = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) v += numbers[i] << (8 * (3 - i));
  return std::to_string((v >> 24) & 0xFF) + "." + std::to_string((v >> 16) & 0xFF) + "." +
         std::to_string((v >> 8) & 0xFF) + "." + std::to_string(v & 0xFF);
}

bool single_dot(std::string_view s) { return s == "." || lower_ascii(s) == "%2e"; }
bool double_dot(std::string_view s) {
  auto l = lower_ascii(s);
  return l == ".." || l == ".%2e" || l == "%2e." || l == "%2e%2e";
}

// Resolves "." and ".." segments of an absolute path as a browser does.
std::string remove_dot_segments(std::string_view path) {
  std::vector<std::string_view> out;
  std::string_view rest = path.substr(1);
  for (;;) {
    auto slash = rest.find('/');
    std::string_view seg = rest.substr(0, slash);
    bool last = slash == std::string_view::npos;
    if (double_dot(seg)) {
      if (!out.empty()) out.pop_back();
      if (last) out.emplace_back();
    } else if (single_dot(seg)) {
      if (last) out.emplace_back();
    } else {
      out.push_back(seg);
    }
    if (last) break;
    rest = rest.substr(slash + 1);
  }
  std::string result;
  for (auto seg : out) {
    result += '/';
    result += seg;
  }
  return result.empty() ? "/" : result;
}

// RFC 3986 reg-name text: unreserved characters, sub-delimiters and whole escapes.
bool reg_name(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%') {
      if (i + 2 >= s.size() || !is_hex(s[i + 1]) || !is_hex(s[i + 2])) return false;
      i += 2;
    } else if (!is_unreserved(s[i]) && !is_sub_delim(s[i])) {
      return false;
    }
  }
  return true;
}

std::string percent_decode(std::string_view s) {
  auto value = [](char c) { return is_digit(c) ? c - '0' : lower(c) - 'a' + 10; };
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && is_hex(s[i + 1]) && is_hex(s[i + 2])) {
      out += static_cast<char>(value(s[i + 1]) * 16 + value(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// The host of an authority, as the URL will hold it, and what kind of host it is. The whole text
// is one host: a special host is an IPv4 address only when all of it is one (its last label is a
// number), never because it begins with a dotted quad, so "127.0.0.1.example.com" stays a name.
std::optional<std::pair<std::string, HostType>> read_host(std::string_view text, bool special) {
  if (!text.empty() && text.front() == '[') {
    std::string_view inner = text.substr(1, text.size() - 2);
    if (!inner.empty() && (inner.front() == 'v' || inner.front() == 'V')) return std::nullopt;  // IPvFuture
    auto v6 = urls::parse_ipv6_address(inner);
    if (!v6) return std::nullopt;
    return std::pair{"[" + v6->to_string() + "]", HostType::Ipv6};
  }
  if (!special) {
    std::string host = encode_host(text);
    if (!reg_name(host)) return std::nullopt;
    return std::pair{std::move(host), HostType::Opaque};
  }
  if (!reg_name(text)) return std::nullopt;
  std::string host = percent_decode(text);
  for (char c : host) {
    // The host is written decoded, so an escape may only stand for a character the host could
    // hold as it is: "%22" must not bring in the quote that a raw one is refused for. Non-ASCII
    // domains would need IDNA mapping; they are refused instead of guessed.
    if (!is_unreserved(c) && !is_sub_delim(c)) return std::nullopt;
  }
  host = lower_ascii(host);
  if (!host.empty() && ends_in_number(host)) {
    auto v4 = parse_ipv4(host);
    if (!v4) return std::nullopt;
    return std::pair{std::move(*v4), HostType::Ipv4};
  }
  return std::pair{std::move(host), HostType::Domain};
}

}  // namespace

std::string rfc3986_href(const WebUrl& url) {
  std::string_view after_host = std::string_view(url.href).substr(std::min(url.path_offset, url.href.size()));
  std::string out = url.href.substr(0, std::min(url.path_offset, url.href.size()));
  auto hash = after_host.find('#');
  auto before_fragment = after_host.substr(0, hash);
  auto q = before_fragment.find('?');
  out += encode_component(before_fragment.substr(0, q), ":@/");
  if (q != std::string_view::npos) out += "?" + encode_component(before_fragment.substr(q + 1), ":@/?");
  if (hash != std::string_view::npos) out += "#" + encode_component(after_host.substr(hash + 1), ":@/?");
  return out;
}

bool is_unreserved_char(char c) { return is_unreserved(c); }

bool is_special_scheme(std::string_view s) {
  return s == "http" || s == "https" || s == "ws" || s == "wss" || s == "ftp" || s == "file";
}

std::optional<WebUrl> parse(std::string_view input) {
  // Leading and trailing C0 controls and spaces go; tabs and line breaks anywhere go.
  while (!input.empty() && static_cast<unsigned char>(input.front()) <= 0x20) input.remove_prefix(1);
  while (!input.empty() && static_cast<unsigned char>(input.back()) <= 0x20) input.remove_suffix(1);
  std::string text;
  text.reserve(input.size());
  for (char c : input) {
    if (c != '\t' && c != '\n' && c != '\r') text += c;
  }

  // Scheme: without one the text is relative, and there is no base to resolve it against.
  if (text.empty() || !is_alpha(text[0])) return std::nullopt;
  std::size_t colon = 1;
  while (colon < text.size() && (is_alpha(text[colon]) || is_digit(text[colon]) || text[colon] == '+' ||
                                 text[colon] == '-' || text[colon] == '.'))
    ++colon;
  if (colon >= text.size() || text[colon] != ':') return std::nullopt;
  WebUrl url;
  url.scheme = lower_ascii(std::string_view(text).substr(0, colon));
  std::string rest = text.substr(colon + 1);
  const bool special = is_special_scheme(url.scheme);

  if (special) {
    // "\" is a path separator, and any run of slashes (or none) introduces the authority.
    std::size_t end = rest.find_first_of("?#");
    for (std::size_t i = 0; i < rest.size() && i < end; ++i) {
      if (rest[i] == '\\') rest[i] = '/';
    }
    if (url.scheme == "file") {
      if (rest.rfind("//", 0) != 0) rest = (rest.rfind("/", 0) == 0 ? "//" : "///") + rest;
    } else {
      std::size_t slashes = rest.find_first_not_of('/');
      rest = "//" + rest.substr(slashes == std::string::npos ? rest.size() : slashes);
    }
  }

  std::string tail = rest;
  std::string href = url.scheme + ":";
  if (rest.rfind("//", 0) == 0) {
    std::size_t end = rest.find_first_of("/?#", 2);
    std::string_view authority = std::string_view(rest).substr(2, end == std::string::npos ? std::string::npos : end - 2);
    tail = end == std::string::npos ? std::string() : rest.substr(end);
    // The last "@" ends the user information; earlier ones belong to it. Its first ":" ends the
    // user name.
    std::size_t at = authority.rfind('@');
    std::string_view hostport = authority;
    href += "//";
    if (at != std::string_view::npos) {
      std::string userinfo = encode_component(authority.substr(0, at), ":");
      hostport = authority.substr(at + 1);
      std::size_t colon = userinfo.find(':');
      std::string user = userinfo.substr(0, colon);
      std::string password = colon == std::string::npos ? std::string() : userinfo.substr(colon + 1);
      if (!user.empty() || !password.empty()) {
        url.credentials = true;
        href += user;
        if (!password.empty()) href += ":" + password;
        href += "@";
      }
    }
    // The host ends at the first ":" outside brackets; what follows is the port.
    std::size_t host_end = hostport.find(':');
    if (!hostport.empty() && hostport.front() == '[') {
      std::size_t close = hostport.find(']');
      if (close == std::string_view::npos) return std::nullopt;
      host_end = close + 1;
      if (host_end < hostport.size() && hostport[host_end] != ':') return std::nullopt;
    }
    std::string_view host_text = hostport.substr(0, host_end);
    std::optional<std::string_view> port_text;
    if (host_end < hostport.size()) port_text = hostport.substr(host_end + 1);

    auto host = read_host(host_text, special);
    if (!host) return std::nullopt;
    if (special && host->first.empty() && url.scheme != "file") return std::nullopt;
    url.host = std::move(host->first);
    url.host_type = host->second;
    href += *url.host;
    if (port_text && !port_text->empty()) {
      std::uint32_t port = 0;
      for (char c : *port_text) {
        if (!is_digit(c)) return std::nullopt;
        port = port * 10 + static_cast<std::uint32_t>(c - '0');
        if (port > 65535) return std::nullopt;
      }
      if (!(default_port(url.scheme) && *default_port(url.scheme) == port)) {
        url.port = static_cast<std::uint16_t>(port);
        href += ":" + std::to_string(port);
      }
    }
  }
  std::string fragment, query;
  bool has_fragment = false, has_query = false;
  if (auto hash = tail.find('#'); hash != std::string::npos) {
    fragment = tail.substr(hash + 1);
    tail.resize(hash);
    has_fragment = true;
  }
  if (auto q = tail.find('?'); q != std::string::npos) {
    query = tail.substr(q + 1);
    tail.resize(q);
    has_query = true;
  }
  url.path_offset = href.size();
  if (!tail.empty() && tail[0] == '/') {
    std::string path = remove_dot_segments(percent_encode(tail, EncodeSet::Path));
    // Without a host, a path that starts with "//" would read back as an authority
    // ("scheme:/.//x" is not "scheme://x"): the standard's "/." keeps it a path.
    if (!url.host && path.starts_with("//")) href += "/.";
    href += path;
  } else if (special) {
    href += "/" + percent_encode(tail, EncodeSet::Path);
  } else {
    href += percent_encode(tail, EncodeSet::C0Control);  // an opaque path, or none after a host
  }
  if (has_query) href += "?" + percent_encode(query, special ? EncodeSet::SpecialQuery : EncodeSet::Query);
  if (has_fragment) href += "#" + percent_encode(fragment, EncodeSet::Fragment);
  url.href = std::move(href);
  return url;
}

}  // namespace vorlo::weburl
