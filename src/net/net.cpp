#include "net/net.hpp"

#include <algorithm>
#include <mutex>
#include <random>

#include <boost/url/ipv6_address.hpp>
#include <boost/url/parse.hpp>
#include <fmt/format.h>
#include <sodium.h>

#include "base/json_depth.hpp"
#include "base/json_read.hpp"
#include "log/log.hpp"
#include "net/detail/ascii.hpp"
#include "weburl/weburl.hpp"

namespace vorlo::net {
namespace {

using detail::iequals;
using detail::lower;
using detail::visible_ascii_or_tab;

// Header values may hold any byte but the control characters (tab allowed): a CR or LF would
// let a value start a header of its own.
bool valid_header_value(std::string_view s) {
  return std::none_of(s.begin(), s.end(), [](char ch) {
    auto c = static_cast<unsigned char>(ch);
    return (c < 0x20 && c != '\t') || c == 0x7F;
  });
}

bool is_token(std::string_view s) {
  if (s.empty()) return false;
  static constexpr std::string_view extra = "!#$%&'*+-.^_`|~";
  return std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           extra.find(c) != std::string_view::npos;
  });
}

std::uint16_t default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return 0;
}

bool special_scheme(std::string_view scheme) { return default_port(scheme) != 0; }

// 127.0.0.0/8, ::1 (also as ::ffff:127.x.y.z) or the name localhost, which curl never resolves
// through the system's resolver. Any other name is not loopback, whatever it begins with.
bool loopback_host(const weburl::WebUrl& url) {
  if (!url.host) return false;
  const std::string& host = *url.host;
  switch (url.host_type) {
    case weburl::HostType::Ipv4:
      return host.rfind("127.", 0) == 0;
    case weburl::HostType::Ipv6: {
      auto v6 = boost::urls::parse_ipv6_address(std::string_view(host).substr(1, host.size() - 2));
      if (!v6) return false;
      return v6->is_loopback() || (v6->is_v4_mapped() && v6->to_bytes()[12] == 127);
    }
    case weburl::HostType::Domain:
      return host == "localhost";
    default:
      return false;
  }
}

// The password, one-time codes and PIN logins travel to the base URL: only over TLS, or in clear
// text to this machine (a local test or demo backend). The error is empty when the URL may be used.
std::string transport_refusal(const weburl::WebUrl& url) {
  if (url.scheme == "https") return {};
  if (url.scheme != "http") return "the scheme must be https, not " + url.scheme;
  if (loopback_host(url)) return {};
  return "plain http is allowed only to a loopback address, not to " + url.host.value_or(std::string());
}

// libcurl refuses a host name holding any of the sub-delimiters (and "%"), which a browser
// reads as part of the name: such a base would pass here and fail every request. Only the
// unreserved characters are left to a name both read alike.
bool transport_reads_host(const weburl::WebUrl& url) {
  if (!url.host || url.host_type != weburl::HostType::Domain) return true;
  return std::all_of(url.host->begin(), url.host->end(), weburl::is_unreserved_char);
}

// Bytes a URL path may carry as they are; everything else is percent-encoded.
bool path_char(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("-._~!$&'()*+,;=:@/%").find(static_cast<char>(c)) != std::string_view::npos;
}

std::string encode_path(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  for (unsigned char c : path) {
    if (path_char(c)) {
      out += static_cast<char>(c);
    } else {
      out += fmt::format("%{:02X}", c);
    }
  }
  return out;
}

std::string dump(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

ApiError network_error(ApiErrorKind kind, std::string_view message) {
  ApiError e;
  e.kind = kind;
  e.message = std::string(message);
  return e;
}

const std::string* first_header(const std::vector<std::pair<std::string, std::string>>& headers,
                                std::string_view name) {
  for (const auto& [n, v] : headers) {
    if (iequals(n, name)) return &v;
  }
  return nullptr;
}

// serde-style names of a JSON value, for decoder messages.
std::string unexpected(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return fmt::format("boolean `{}`", v.get<bool>());
    case Json::value_t::number_integer: return fmt::format("integer `{}`", v.get<std::int64_t>());
    case Json::value_t::number_unsigned: return fmt::format("integer `{}`", v.get<std::uint64_t>());
    case Json::value_t::number_float: return fmt::format("floating point `{}`", dump(v));
    case Json::value_t::string: return fmt::format("string {}", dump(v));
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    default: return "value";
  }
}

std::string invalid_type(const Json& v, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", unexpected(v), expected);
}

Expected<std::optional<std::string>, std::string> opt_string(const Json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return std::optional<std::string>();
  if (!it->is_string()) return fail(invalid_type(*it, "a string"));
  return std::optional<std::string>(it->get<std::string>());
}

Expected<std::optional<ApiBody>, std::string> read_body(const Json& obj) {
  auto it = obj.find("body");
  if (it == obj.end() || it->is_null()) return std::optional<ApiBody>();
  const std::string mismatch = "data did not match any variant of untagged enum ApiBody";
  if (!it->is_object()) return fail(mismatch);
  if (auto j = it->find("json"); j != it->end()) return std::optional<ApiBody>(JsonBody{*j});
  auto f = it->find("form");
  if (f == it->end() || !f->is_array()) return fail(mismatch);
  FormBody form;
  for (const auto& pair : *f) {
    if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string()) return fail(mismatch);
    form.fields.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
  }
  return std::optional<ApiBody>(std::move(form));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Types.

Expected<ApiCallRequest, std::string> api_call_request_from_json(const Json& value) {
  if (!value.is_object()) return fail(invalid_type(value, "struct ApiCallRequest"));
  ApiCallRequest req;
  for (const char* key : {"method", "path"}) {
    auto it = value.find(key);
    if (it == value.end()) return fail(fmt::format("missing field `{}`", key));
    if (!it->is_string()) return fail(invalid_type(*it, "a string"));
    (std::string_view(key) == "method" ? req.method : req.path) = it->get<std::string>();
  }
  if (auto it = value.find("query"); it != value.end() && !it->is_null()) {
    if (!it->is_object()) return fail(invalid_type(*it, "a map"));
    req.query = *it;
  }
  auto body = read_body(value);
  if (!body.ok()) return fail(std::move(body).error());
  req.body = std::move(body).value();
  auto key = opt_string(value, "idempotencyKey");
  if (!key.ok()) return fail(std::move(key).error());
  req.idempotency_key = std::move(key).value();
  if (auto it = value.find("timeoutMs"); it != value.end() && !it->is_null()) {
    if (it->is_number_unsigned()) {
      req.timeout_ms = it->get<std::uint64_t>();
    } else if (it->is_number_integer()) {
      return fail(fmt::format("invalid value: {}, expected u64", unexpected(*it)));
    } else {
      return fail(invalid_type(*it, "u64"));
    }
  }
  auto same_as = opt_string(value, "sameAs");
  if (!same_as.ok()) return fail(std::move(same_as).error());
  req.same_as = std::move(same_as).value();
  if (auto it = value.find("skipAuthLogout"); it != value.end() && !it->is_null()) {
    if (!it->is_boolean()) return fail(invalid_type(*it, "a boolean"));
    req.skip_auth_logout = it->get<bool>();
  }
  return req;
}

OrderedJson api_call_response_to_json(const ApiCallResponse& response) {
  OrderedJson out = OrderedJson::object();
  out["status"] = response.status;
  if (response.unchanged) out["unchanged"] = true;
  else out["data"] = OrderedJson(response.data);
  if (!response.tag.empty()) out["tag"] = response.tag;
  OrderedJson headers = OrderedJson::object();
  for (const auto& [name, value] : response.headers) headers[name] = value;
  out["headers"] = std::move(headers);
  return out;
}

std::string answer_tag(std::string_view text) {
  // The text holds bytes the backend took from users (notes, names, labels): a tag that such
  // bytes could steer onto an older answer's would keep the page on stale data, so the tag is a
  // cryptographic digest, not a checksum. sodium_init is thread-safe and picks the fastest
  // BLAKE2b the processor runs; it cannot fail in a way that matters to hashing.
  static const int sodium = sodium_init();
  (void)sodium;
  unsigned char digest[16];
  static_assert(sizeof digest >= crypto_generichash_BYTES_MIN);
  crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                     nullptr, 0);
  std::string tag;
  tag.reserve(2 * sizeof digest);
  for (unsigned char b : digest) tag += fmt::format("{:02x}", b);
  return tag;
}

std::string api_call_response_text(const ApiCallResponse& response) {
  Json headers = Json::object();
  for (const auto& [name, value] : response.headers) headers[name] = value;
  const std::string tag = response.tag.empty() ? std::string() : R"(,"tag":)" + dump(Json(response.tag));
  std::string tail = tag + R"(,"headers":)" + dump(headers) + "}";
  if (response.unchanged) return fmt::format(R"({{"status":{},"unchanged":true)", response.status) + tail;
  std::string head = fmt::format(R"({{"status":{},"data":)", response.status);
  std::string data = response.data_text ? std::string() : dump(response.data);
  const std::string& body = response.data_text ? *response.data_text : data;
  std::string out;
  out.reserve(head.size() + body.size() + tail.size());
  out += head;
  out += body;
  out += tail;
  return out;
}

// ---------------------------------------------------------------------------------------------
// Answer texts.

namespace {
bool looks_json(std::string_view content_type, std::string_view text) {
  return content_type.find("json") != std::string_view::npos ||
         (!text.empty() && (text.front() == '{' || text.front() == '['));
}
}  // namespace

AnswerTexts::Text AnswerTexts::text_of(const void* client, std::string_view content_type, std::string body) {
  const bool json = looks_json(content_type, body);
  const bool keep = client != nullptr && body.size() >= kMinBytes && body.size() <= kMaxBytes;
  if (keep) {
    std::lock_guard lock(mutex_);
    if (client == client_) {
      for (auto& e : entries_) {
        if (e.json == json && e.body == body) {
          e.used = ++clock_;
          return e.text;
        }
      }
    }
  }
  // Decoded outside the lock: other answers go on meanwhile.
  Text text;
  text.text = std::make_shared<const std::string>(dump(detail::decode_body(content_type, body)));
  text.tag = answer_tag(*text.text);
  if (!keep) return text;
  std::lock_guard lock(mutex_);
  if (client != client_) return text;
  if (entries_.size() >= kEntries) {
    entries_.erase(std::min_element(entries_.begin(), entries_.end(),
                                    [](const Entry& a, const Entry& b) { return a.used < b.used; }));
  }
  entries_.push_back({json, std::move(body), text, ++clock_});
  return text;
}

void AnswerTexts::clear(const void* client) {
  std::vector<Entry> dropped;
  {
    std::lock_guard lock(mutex_);
    client_ = client;
    dropped.swap(entries_);
  }
}

// ---------------------------------------------------------------------------------------------
// NetState.

namespace detail {

Expected<BaseUrl, StartupError> read_base_url(std::string_view base_text) {
  // Read once, as a browser reads it (surrounding spaces and controls stripped, the whole host
  // one host, and so on): that reading decides, and is held in the strict form the URI library
  // takes.
  auto web = weburl::parse(base_text);
  // Not handed to the URI library to say why: Boost.URL 1.81 fails an assertion on some texts
  // that are no URL ("http:?").
  if (!web) return fail(StartupError{"base api url", "invalid URL"});
  const std::string& scheme = web->scheme;
  if (special_scheme(scheme) && (!web->host || web->host->empty()))
    return fail(StartupError{"base api url", "empty host"});
  // User information would travel to every window in app_info and to the log; the backend takes
  // no credentials in its URL, so a base that carries them is a mistake to stop at.
  if (web->credentials) return fail(StartupError{"base api url", "user information in the URL"});
  if (auto refusal = transport_refusal(*web); !refusal.empty()) return fail(StartupError{"base api url", refusal});
  if (!transport_reads_host(*web))
    return fail(StartupError{"base api url", "the HTTP transport refuses the host " + *web->host});
  const std::string strict_text = weburl::rfc3986_href(*web);
  auto parsed = boost::urls::parse_absolute_uri(strict_text);
  if (!parsed) return fail(StartupError{"base api url", parsed.error().message()});
  boost::urls::url base(*parsed);
  // Request URLs are the base's text with the request's path after it: behind a query, that path
  // would land in the query (a fragment is no absolute URI and fails above).
  if (base.has_query()) return fail(StartupError{"base api url", "a query in the URL"});
  // Request URLs, the cookie lookup and the stream URL are read from this text again by the URI
  // library, which takes a name that begins with a dotted quad ("1.2.3.4.example.com") for that
  // address. Such a base is refused: every reader must see the host that was checked.
  const std::optional<std::uint16_t> strict_port =
      base.has_port() && !base.port().empty() ? std::optional<std::uint16_t>(base.port_number()) : std::nullopt;
  if (!web->host || base.encoded_host() != *web->host || strict_port != web->port)
    return fail(StartupError{"base api url", "the URI library misreads the host " + web->host.value_or(std::string())});

  std::string origin_text = scheme + "://" + *web->host;
  if (web->port) origin_text += ":" + std::to_string(*web->port);
  origin_text += "/";
  auto origin = boost::urls::parse_absolute_uri(origin_text);
  if (!origin) return fail(StartupError{"origin", origin.error().message()});
  return BaseUrl{std::move(base), boost::urls::url(*origin)};
}

}  // namespace detail

Expected<std::shared_ptr<NetState>, StartupError> NetState::create(std::string_view base_text,
                                                                  std::string_view user_agent) {
  auto read = detail::read_base_url(base_text);
  if (!read.ok()) return fail(read.error());

  auto rules = compile_allowlist();
  if (!rules.ok()) return fail(StartupError{"allowlist regex", rules.error()});

  auto client = build_http_client(user_agent);
  if (!client.ok()) return fail(StartupError{"http client", client.error()});
  auto public_client = build_http_client(user_agent);
  if (!public_client.ok()) return fail(StartupError{"http client", public_client.error()});

  std::shared_ptr<NetState> net(new NetState());
  net->base_url_ = std::move(read->base);
  net->origin_ = std::move(read->origin);
  net->allowlist_ = std::move(rules).value();
  net->user_agent_ = std::string(user_agent);
  net->client_ = std::move(client).value();
  net->public_client_ = std::move(public_client).value();
  net->answer_texts_.clear(net->client_.core().get());
  return net;
}

std::string base_url_for_log(std::string_view base_text) {
  auto web = weburl::parse(base_text);
  const bool credentials = web ? web->credentials : base_text.find('@') != std::string_view::npos;
  return credentials ? std::string("[redacted]") : std::string(base_text);
}

HttpClient NetState::client() const {
  std::shared_lock lock(client_mutex_);
  return client_;
}

HttpClient NetState::public_client() const {
  std::shared_lock lock(client_mutex_);
  return public_client_;
}

std::optional<std::string> NetState::session_cookies() const {
  HttpClient current = client();
  return current.cookies_for(origin_.buffer());
}

std::optional<std::string> NetState::csrf_token() const {
  std::shared_lock lock(csrf_mutex_);
  return csrf_token_;
}

void NetState::set_csrf_token(std::string token) {
  std::unique_lock lock(csrf_mutex_);
  csrf_token_ = std::move(token);
}

void NetState::clear_csrf_token() {
  std::unique_lock lock(csrf_mutex_);
  csrf_token_.reset();
}

HttpClient rebuild_http_client(NetState& net) {
  auto fresh = build_http_client(net.user_agent_);
  HttpClient next;
  if (fresh.ok()) {
    next = std::move(fresh).value();
  } else {
    // Only an exhausted curl gets here (the first client was built with the same user agent).
    // Keeping the old jar would keep alive a session that is meant to end, so the gateway runs
    // without a client, and every request fails as a network error, until the next rebuild.
    log::error(kTarget, "HTTP istemcisi yeniden kurulamadı", {{"error", fresh.error()}});
  }
  // The public jar goes with the session's: nothing it gathered outlives the session either.
  auto fresh_public = build_http_client(net.user_agent_);
  HttpClient next_public = fresh_public.ok() ? std::move(fresh_public).value() : HttpClient();
  HttpClient installed = next;
  HttpClient old;
  HttpClient old_public;
  {
    std::unique_lock lock(net.client_mutex_);
    old = std::exchange(net.client_, std::move(next));
    old_public = std::exchange(net.public_client_, std::move(next_public));
  }
  // The old clients are dropped here, outside the lock; transfers still running keep their own copy.
  old = HttpClient();
  old_public = HttpClient();
  // Nothing read for the old session is kept past it.
  net.answer_texts_.clear(installed.core().get());
  {
    std::unique_lock lock(net.csrf_mutex_);
    net.csrf_token_.reset();
  }
  return installed;
}

// ---------------------------------------------------------------------------------------------
// Errors.

ApiError forbidden_path_error(std::string_view path) {
  ApiError e;
  e.kind = ApiErrorKind::ForbiddenPath;
  e.message = "forbidden path: " + std::string(path);
  return e;
}

ApiError api_error_http(std::uint16_t status, std::optional<Json> body, std::optional<std::uint64_t> retry_after_s) {
  ApiError e;
  e.kind = ApiErrorKind::Http;
  e.status = status;
  if (body && body->is_object()) {
    if (auto it = body->find("errors"); it != body->end() && it->is_array()) {
      for (const auto& code : *it) {
        if (code.is_string()) e.codes.push_back(code.get<std::string>());
      }
    }
    if (auto it = body->find("until"); it != body->end() && it->is_string()) e.until = it->get<std::string>();
  }
  e.data = std::move(body);
  e.retry_after_s = retry_after_s;
  e.message = fmt::format("http {}", status);
  return e;
}

ApiError api_error_with_code(ApiError error, std::string code) {
  error.codes = {std::move(code)};
  return error;
}

ApiError api_error_locked() {
  ApiError e;
  e.kind = ApiErrorKind::Locked;
  e.message = "session locked";
  return e;
}

Json json_string(std::string_view text) { return Json(std::string(text)); }

// ---------------------------------------------------------------------------------------------
// Encoding and decoding.

namespace detail {

std::string ascii_upper(std::string_view text) {
  std::string out(text);
  for (auto& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::chrono::milliseconds request_timeout(std::optional<std::uint64_t> timeout_ms) {
  return std::chrono::milliseconds(timeout_ms ? std::min(*timeout_ms, kMaxTimeoutMs) : kDefaultTimeoutMs);
}

std::string form_urlencode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' || c == '-' ||
        c == '.' || c == '_') {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += fmt::format("%{:02X}", c);
    }
  }
  return out;
}

std::string encode_query(const Json& query) {
  std::string out;
  if (!query.is_object()) return out;
  // The object's members are already in ascending byte order of their names.
  for (const auto& [name, value] : query.items()) {
    if (value.is_null()) continue;
    if (!out.empty()) out += '&';
    out += form_urlencode(name);
    out += '=';
    out += form_urlencode(value.is_string() ? value.get_ref<const std::string&>() : dump(value));
  }
  return out;
}

std::optional<std::uint64_t> parse_retry_after(std::string_view value) {
  if (!visible_ascii_or_tab(value)) return std::nullopt;
  if (!value.empty() && value.front() == '+') value.remove_prefix(1);
  if (value.empty()) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return std::nullopt;
    auto d = static_cast<std::uint64_t>(c - '0');
    if (n > (UINT64_MAX - d) / 10) return std::nullopt;
    n = n * 10 + d;
  }
  return n;
}

std::string utf8_lossy(std::string_view s) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  const std::size_t n = s.size();
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  while (i < n) {
    unsigned char c = byte(i);
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    // Length and the allowed range of the second byte (Unicode table 3-7).
    std::size_t len = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    }
    if (len == 0) {
      out += kReplacement;
      ++i;
      continue;
    }
    // The maximal valid prefix is replaced by one U+FFFD.
    std::size_t k = 1;
    for (; k < len && i + k < n; ++k) {
      unsigned char d = byte(i + k);
      unsigned char l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
      if (d < l || d > h) break;
    }
    if (k == len) {
      out.append(s.substr(i, len));
    } else {
      out += kReplacement;
    }
    i += k;
  }
  return out;
}

Json decode_body(std::string_view content_type, const std::string& text) {
  if (text.empty()) return nullptr;
  // Nesting deeper than the limit reads as "not JSON", as do texts the reader cannot parse.
  if (looks_json(content_type, text) && json_within_depth(text)) {
    Json parsed = read_json(text);
    if (!parsed.is_discarded()) return parsed;
  }
  return Json(text);
}

Result<ApiCallResponse> answer_from_response(const HttpResponse& response, AnswerTexts* texts, const void* client) {
  if (response.failure != TransportFailure::None) {
    switch (response.failure) {
      case TransportFailure::Timeout: return fail(network_error(ApiErrorKind::Timeout, "timeout"));
      case TransportFailure::Connect: return fail(network_error(ApiErrorKind::Network, "connect"));
      case TransportFailure::Request: return fail(network_error(ApiErrorKind::Network, "request"));
      default: return fail(network_error(ApiErrorKind::Network, "network"));
    }
  }

  // The answer's headers: lower-case names, last value wins, no set-cookie.
  ApiCallResponse out;
  out.status = response.status;
  for (const auto& [name, value] : response.headers) {
    std::string key = lower(name);
    if (key == "set-cookie" || !visible_ascii_or_tab(value)) continue;
    out.headers[std::move(key)] = value;
  }

  // Retry-After and content type.
  std::optional<std::uint64_t> retry_after;
  if (auto* v = first_header(response.headers, "retry-after")) retry_after = parse_retry_after(*v);
  std::string content_type;
  if (auto* v = first_header(response.headers, "content-type"); v && visible_ascii_or_tab(*v)) content_type = *v;

  // The body, read as UTF-8 (invalid bytes replaced) and decoded by its content type.
  if (texts && out.status < 400) {
    auto text = texts->text_of(client, content_type, utf8_lossy(response.body));
    out.data_text = std::move(text.text);
    out.tag = std::move(text.tag);
    return out;
  }
  out.data = decode_body(content_type, utf8_lossy(response.body));

  // Outcome: a status of 400 or more is an error carrying the decoded body.
  if (out.status >= 400) {
    std::optional<Json> body;
    if (!out.data.is_null()) body = std::move(out.data);
    return fail(api_error_http(out.status, std::move(body), retry_after));
  }
  return out;
}

std::string multipart_boundary() {
  std::random_device rd;
  std::string out;
  for (int i = 0; i < 4; ++i) {
    std::uint64_t v = (static_cast<std::uint64_t>(rd()) << 32) | rd();
    if (i) out += '-';
    out += fmt::format("{:016x}", v);
  }
  return out;
}

std::string multipart_body(const FormBody& form, std::string_view boundary) {
  // A name outside the URL path-segment set goes in its percent-encoded form.
  auto needs_encoding = [](unsigned char c) {
    return c < 0x20 || c >= 0x7F || std::string_view(" \"#<>`?{}/%").find(static_cast<char>(c)) != std::string_view::npos;
  };
  std::string out;
  for (const auto& [name, value] : form.fields) {
    out += "--";
    out += boundary;
    out += "\r\nContent-Disposition: form-data; ";
    if (std::any_of(name.begin(), name.end(), [&](char c) { return needs_encoding(static_cast<unsigned char>(c)); })) {
      out += "name*=utf-8''";
      for (unsigned char c : name) {
        if (needs_encoding(c)) {
          out += fmt::format("%{:02X}", c);
        } else {
          out += static_cast<char>(c);
        }
      }
    } else {
      out += "name=\"" + name + "\"";
    }
    out += "\r\n\r\n";
    out += value;
    out += "\r\n";
  }
  out += "--";
  out += boundary;
  out += "--\r\n";
  return out;
}

}  // namespace detail

// ---------------------------------------------------------------------------------------------
// The request core.

Task<Result<ApiCallResponse>> net_request(std::shared_ptr<NetState> net, ApiCallRequest request) {
  // Named: GCC 12 mishandles non-trivial temporaries inside a co_await operand.
  Credentials current{net->client(), net->csrf_token()};
  co_return co_await net_request(net, std::move(request), std::move(current));
}

Task<Result<ApiCallResponse>> net_request(std::shared_ptr<NetState> net, ApiCallRequest request,
                                          Credentials credentials) {
  // The method in upper case, and the allowlist's admission of method and path.
  const std::string method = detail::ascii_upper(request.method);
  if (!is_allowed(net->allowlist(), method, request.path)) {
    log::warn(kTarget, "allowlist dışı istek reddedildi", {{"path", request.path}, {"method", method}});
    co_return fail(forbidden_path_error(request.path));
  }

  // URL: the base text without a trailing "/", then the path.
  std::string text(net->base_url().buffer());
  while (!text.empty() && text.back() == '/') text.pop_back();
  text += encode_path(request.path);
  auto parsed = boost::urls::parse_uri(text);
  if (!parsed) co_return fail(forbidden_path_error(request.path));
  boost::urls::url url(*parsed);

  // Query, names in byte order; present even when empty.
  if (request.query) url.set_encoded_query(detail::encode_query(*request.query));

  // The client of these credentials; the method must be an HTTP token.
  HttpClient client = std::move(credentials.client);
  if (!is_token(method)) co_return fail(ipc_error_from_message("method"));

  // Headers (CSRF token on every method but GET, idempotency key), time-out and body.
  HttpRequest http;
  http.method = method;
  http.url = std::string(url.buffer());
  http.timeout = detail::request_timeout(request.timeout_ms);
  if (method != "GET") {
    if (credentials.csrf_token) http.headers.emplace_back("x-csrf-token", std::move(*credentials.csrf_token));
  }
  if (request.idempotency_key) http.headers.emplace_back("idempotency-key", *request.idempotency_key);
  const bool headers_ok = std::all_of(http.headers.begin(), http.headers.end(),
                                      [](const auto& header) { return valid_header_value(header.second); });
  if (!headers_ok) co_return fail(network_error(ApiErrorKind::Network, "network"));
  if (request.body) {
    if (auto* json = std::get_if<JsonBody>(&*request.body)) {
      http.headers.emplace_back("content-type", "application/json");
      http.body = dump(json->value);
    } else {
      const auto& form = std::get<FormBody>(*request.body);
      const std::string boundary = detail::multipart_boundary();
      http.headers.emplace_back("content-type", "multipart/form-data; boundary=" + boundary);
      http.body = detail::multipart_body(form, boundary);
    }
  }

  // Send and wait for the whole answer. A body that could not be read whole (cut off,
  // trickling past the time-out, or too large) fails the request like a failed head.
  const void* generation = client.core().get();
  HttpResponse response = co_await perform(std::move(client), std::move(http));
  if (!request.data_as_text) co_return detail::answer_from_response(response);
  auto answer = detail::answer_from_response(response, &net->answer_texts(), generation);
  if (answer.ok() && answer->data_text && request.same_as == answer->tag) {
    answer->unchanged = true;
    answer->data_text.reset();
  }
  co_return answer;
}

Task<Result<ApiCallResponse>> login_request(std::shared_ptr<NetState> net, std::string path, Json body,
                                            std::uint64_t timeout_ms) {
  ApiCallRequest request;
  request.method = "POST";
  request.path = std::move(path);
  request.body = JsonBody{std::move(body)};
  request.timeout_ms = timeout_ms;
  request.skip_auth_logout = true;
  co_return co_await net_request(std::move(net), std::move(request));
}

Task<Result<ApiCallResponse>> login_request(std::shared_ptr<NetState> net, HttpClient client, std::string path,
                                            Json body, std::uint64_t timeout_ms) {
  ApiCallRequest request;
  request.method = "POST";
  request.path = std::move(path);
  request.body = JsonBody{std::move(body)};
  request.timeout_ms = timeout_ms;
  request.skip_auth_logout = true;
  Credentials fresh{std::move(client), std::nullopt};
  co_return co_await net_request(std::move(net), std::move(request), std::move(fresh));
}

}  // namespace vorlo::net
