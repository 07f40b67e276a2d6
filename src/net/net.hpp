#pragma once
// The backend gateway: the HTTP client with its cookie jar, the allowlist, the CSRF token, and
// `net_request`, through which every backend request of the core goes.
//
// Threads: everything here may be used from any thread. `net_request` runs on the awaiting
// task's executor; the network wait happens on the transfer thread (see http.hpp), so no
// runtime worker is blocked.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <boost/url/url.hpp>
#include <nlohmann/json.hpp>

#include "base/expected.hpp"
#include "base/api_error.hpp"
#include "net/allowlist.hpp"
#include "net/http.hpp"
#include "shell/runtime.hpp"

namespace vorlo::net {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;
using shell::Task;

inline constexpr std::string_view kTarget = "vorlo_wallet_desktop_lib::net";
inline constexpr std::string_view kUserAgent = "VorloWallet-Desktop (Linux)";
inline constexpr std::uint64_t kDefaultTimeoutMs = 10'000;
inline constexpr std::uint64_t kMaxTimeoutMs = 60'000;

// A request body: {json: any value} or {form: [[name, value], ...]}.
struct JsonBody {
  Json value;
};
struct FormBody {
  std::vector<std::pair<std::string, std::string>> fields;
};
using ApiBody = std::variant<JsonBody, FormBody>;

struct ApiCallRequest {
  std::string method;
  std::string path;
  std::optional<Json> query;  // an object; null members are skipped
  std::optional<ApiBody> body;
  std::optional<std::string> idempotency_key;
  std::optional<std::uint64_t> timeout_ms;
  bool skip_auth_logout = false;
  // A success answers its decoded body as compact JSON text (`ApiCallResponse::data_text`)
  // instead of a value: for callers that only pass the answer on as text (the page's calls).
  bool data_as_text = false;
  // With `data_as_text`: the tag of an answer the caller still holds. An answer whose text has
  // that tag comes back `unchanged`, without its text.
  std::optional<std::string> same_as;
};

// Decodes the page's `req` object. Errors are decoder texts such as "missing field `method`"
// or "data did not match any variant of untagged enum ApiBody". Unknown keys are ignored.
Expected<ApiCallRequest, std::string> api_call_request_from_json(const Json& value);

struct ApiCallResponse {
  std::uint16_t status = 0;
  Json data;                                  // parsed body, the body as a text, or null
  std::map<std::string, std::string> headers;  // lower-case name -> last value, no set-cookie
  // With `data_as_text`: the compact JSON text of the decoded body; `data` is null then.
  std::shared_ptr<const std::string> data_text;
  // With `data_as_text`: the tag of that text (answer_tag); `unchanged` when it is the request's
  // `same_as`, and `data_text` is then not sent.
  std::string tag;
  bool unchanged = false;
};

// The tag of an answer's text: its 128-bit BLAKE2b digest (crypto_generichash), in hex.
std::string answer_tag(std::string_view text);

// {"status", "data", "headers"} in that order.
OrderedJson api_call_response_to_json(const ApiCallResponse& response);
// The same as compact JSON text, with `data_text` (when set) written as it is, followed by
// "tag" when there is one; an unchanged answer has "unchanged": true and the tag instead of "data".
std::string api_call_response_text(const ApiCallResponse& response);

// The texts of the last large answers of one client generation, by body: a body read again byte
// for byte (a poll of unchanged data) takes the text made for it before and is not decoded
// again. Only answers of the generation it was last cleared for are looked up or kept. Any thread.
class AnswerTexts {
 public:
  static constexpr std::size_t kMinBytes = 16u << 10;  // smaller bodies are decoded each time
  static constexpr std::size_t kMaxBytes = 1u << 20;   // larger ones are not kept (8 entries hold at most 16 MiB)
  static constexpr std::size_t kEntries = 8;

  // The compact JSON text of `decode_body(content_type, body)` for an answer of `client`, and its
  // answer_tag (kept with the text, so a body read again is not hashed again either).
  struct Text {
    std::shared_ptr<const std::string> text;
    std::string tag;
  };
  Text text_of(const void* client, std::string_view content_type, std::string body);
  // Forgets every text; from now on only answers of `client` are kept.
  void clear(const void* client);

 private:
  struct Entry {
    bool json;
    std::string body;
    Text text;
    std::uint64_t used;
  };
  std::mutex mutex_;
  const void* client_ = nullptr;
  std::vector<Entry> entries_;
  std::uint64_t clock_ = 0;
};

// A broken start-up invariant: `message` is "base api url", "origin", "allowlist regex" or
// "http client"; `detail` is the underlying error.
struct StartupError {
  std::string message;
  std::string detail;
  std::string text() const { return detail.empty() ? message : message + ": " + detail; }
};

// The gateway. Created once at start-up and shared; `base_url`, `origin`, `allowlist` and
// `user_agent` never change. The client and the CSRF token each sit under their own
// read-write lock, held only to copy or replace the value, never both at once.
class NetState {
 public:
  // The base URL must be https, or plain http to a loopback address (an IPv4 or IPv6 loopback
  // address, or the name localhost); anything else is a "base api url" error, as is a text that
  // is no URL, a URL with user information, a query or a fragment, and a host that the URI
  // library would read as another host or that libcurl would not read at all.
  static Expected<std::shared_ptr<NetState>, StartupError> create(std::string_view base_url,
                                                                  std::string_view user_agent = kUserAgent);

  const boost::urls::url& base_url() const { return base_url_; }
  const boost::urls::url& origin() const { return origin_; }
  const std::vector<AllowRule>& allowlist() const { return allowlist_; }
  const std::string& user_agent() const { return user_agent_; }

  // A copy of the current client; a later rebuild does not affect it.
  HttpClient client() const;
  // A copy of the current client for public paths while a session is held: a jar of its own,
  // so that cookies an answer to a public call sets (a confirmation link signs its own account
  // in) never reach the session's jar. Replaced with the session's client by every rebuild.
  HttpClient public_client() const;
  // The Cookie header text the current jar would send to `origin`, or absent.
  std::optional<std::string> session_cookies() const;

  std::optional<std::string> csrf_token() const;
  void set_csrf_token(std::string token);
  void clear_csrf_token();

  // The answer texts of the current client generation (cleared by every rebuild).
  AnswerTexts& answer_texts() const { return answer_texts_; }

  // Installs a new client generation (empty jar), clears the CSRF token and answers a copy of
  // the new client.
  friend HttpClient rebuild_http_client(NetState& net);

 private:
  NetState() = default;

  boost::urls::url base_url_;
  boost::urls::url origin_;
  std::vector<AllowRule> allowlist_;
  std::string user_agent_;
  mutable std::shared_mutex client_mutex_;
  HttpClient client_;
  HttpClient public_client_;
  mutable std::shared_mutex csrf_mutex_;
  std::optional<std::string> csrf_token_;
  mutable AnswerTexts answer_texts_;
};

HttpClient rebuild_http_client(NetState& net);

// The base URL text as the start-up line shows it: "[redacted]" when it carries user information
// (such a base is refused, but the line comes first), else as it stands.
std::string base_url_for_log(std::string_view base_text);

// The client generation and CSRF token that one request goes out with.
struct Credentials {
  HttpClient client;
  std::optional<std::string> csrf_token;
};

// Sends one request to the backend: admission, URL and query, CSRF token (never on GET),
// Idempotency-Key, body, time-out (default 10 s, at most 60 s, 0 times out at once), and the
// decoded answer. Statuses of 400 or more are `Http` errors.
Task<Result<ApiCallResponse>> net_request(std::shared_ptr<NetState> net, ApiCallRequest request);
// The same on the given client and token instead of the gateway's current ones, so that a
// request stays with the server session it belongs to whatever replaced the client since.
Task<Result<ApiCallResponse>> net_request(std::shared_ptr<NetState> net, ApiCallRequest request,
                                          Credentials credentials);

// POST `path` with a JSON body, straight to `net_request` (no session gate).
Task<Result<ApiCallResponse>> login_request(std::shared_ptr<NetState> net, std::string path, Json body,
                                            std::uint64_t timeout_ms);
// The same on `client`, without a CSRF token: a login's own fresh client.
Task<Result<ApiCallResponse>> login_request(std::shared_ptr<NetState> net, HttpClient client, std::string path,
                                            Json body, std::uint64_t timeout_ms);

ApiError forbidden_path_error(std::string_view path);
// Codes from the body's "errors" array (texts only), "until" when a text, data = the body.
ApiError api_error_http(std::uint16_t status, std::optional<Json> body, std::optional<std::uint64_t> retry_after_s);
ApiError api_error_with_code(ApiError error, std::string code);
ApiError api_error_locked();
Json json_string(std::string_view text);

namespace detail {
// The base URL rules of NetState::create without the rest of the gateway: the base in the
// strict form and its origin ("scheme://host[:port]/"), or the "base api url" or "origin" error.
struct BaseUrl {
  boost::urls::url base;
  boost::urls::url origin;
};
Expected<BaseUrl, StartupError> read_base_url(std::string_view base_text);

// Building blocks of `net_request`, exposed for tests.
std::string form_urlencode(std::string_view text);
std::string encode_query(const Json& query);  // "a=x+y&b=2", names in byte order
std::optional<std::uint64_t> parse_retry_after(std::string_view value);
std::string utf8_lossy(std::string_view bytes);  // invalid sequences become U+FFFD
Json decode_body(std::string_view content_type, const std::string& text);
// Steps after the transfer: a transport failure as its error (Timeout, or Network "connect",
// "request" or "network"), then the headers map, Retry-After, the decoded body and the outcome.
// With `texts`, a success carries the body as text (`data_text`), made through `texts` for
// answers of `client`.
Result<ApiCallResponse> answer_from_response(const HttpResponse& response, AnswerTexts* texts = nullptr,
                                             const void* client = nullptr);
std::string multipart_boundary();
std::string multipart_body(const FormBody& form, std::string_view boundary);
std::string ascii_upper(std::string_view text);
std::chrono::milliseconds request_timeout(std::optional<std::uint64_t> timeout_ms);
}  // namespace detail

}  // namespace vorlo::net
