#pragma once
// The HTTP client over libcurl: client generations with their cookie jar, one request value and
// one response value that keeps the transport failure apart from the HTTP status.
//
// How requests run: one process-wide transfer thread drives a curl multi handle with
// curl_multi_poll, waiting as long as curl's next time-out or, with nothing in flight, until new
// transfers, cancellations or the stop wake it with curl_multi_wakeup. A finished
// transfer is posted back to the executor of the task that awaits it. So a waiting request costs
// a socket in the poll set, not a runtime worker, and curl's multi handle is only ever touched by
// its own thread. A task whose io_context goes away while it waits is dropped with that context
// (its completion is destroyed, never posted); a cancelled await completes as `Aborted` and the
// transfer is removed.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/expected.hpp"
#include "net/roots.hpp"
#include "shell/runtime.hpp"

namespace vorlo::net {

namespace detail {
struct ClientCore;
}

// One client generation: its cookie jar (in memory only), connection cache, DNS and TLS session
// caches live in one curl share handle. Copies are cheap and share all of it; the generation
// ends when its last copy and its last transfer are gone.
class HttpClient {
 public:
  HttpClient() = default;
  bool valid() const { return core_ != nullptr; }
  const std::string& user_agent() const;

  // The text of the Cookie header this jar would send to `url` (name=value pairs joined by
  // "; "), or absent when no cookie matches. Any thread.
  std::optional<std::string> cookies_for(std::string_view url) const;

  const std::shared_ptr<detail::ClientCore>& core() const { return core_; }

 private:
  friend Expected<HttpClient, std::string> build_http_client(std::string_view user_agent);
  std::shared_ptr<detail::ClientCore> core_;
};

// Accept "application/json" and User-Agent on every request, 10 s connection time-out, 10 s
// default total time-out, no redirects, http and https only, gzip decoded, HTTP/2 over TLS,
// TLS 1.2 or later against the built-in roots, proxies from the environment for https only
// (plain http, which goes to loopback alone, never through a proxy). Fails on a user agent that
// is not visible ASCII (tab allowed). libcurl is loaded and the share set up with the client's
// first request; when either fails, every request answers `Other` with the reason.
Expected<HttpClient, std::string> build_http_client(std::string_view user_agent);

struct HttpRequest {
  std::string method;                                     // an upper-case token
  std::string url;                                        // absolute
  std::vector<std::pair<std::string, std::string>> headers;  // sent in lower case
  std::optional<std::string> body;
  std::chrono::milliseconds timeout{10'000};              // total; 0 is not sent at all
};

enum class TransportFailure : std::uint8_t {
  None,
  Timeout,  // the total or the connection time-out elapsed
  Connect,  // name resolution, TCP, TLS handshake or certificate
  Request,  // sending or receiving failed: reset, protocol error, no answer
  Other,    // anything else curl reports
  Aborted,  // the await was cancelled
  TooLarge, // the decoded answer body grew past kMaxAnswerBytes; the transfer was stopped
};

// The most an answer body may hold once decoded. The backend's largest answers are a few
// hundred KiB; a bigger body (a gzip bomb, for one) stops the transfer as `TooLarge`.
inline constexpr std::size_t kMaxAnswerBytes = 4u << 20;

struct HttpResponse {
  TransportFailure failure = TransportFailure::None;
  std::string failure_text;  // curl's text, for logs
  // True once the final status line and its headers arrived.
  bool head_complete = false;
  std::uint16_t status = 0;
  std::vector<std::pair<std::string, std::string>> headers;  // as received, in order
  std::string body;  // gzip already decoded; empty after any failure
};

// Runs one request on `client`. Never throws; every outcome is in the response.
shell::Task<HttpResponse> perform(HttpClient client, HttpRequest request);

namespace detail {
// The transfer's handling of what arrives, as plain functions.
// One header line as received (line break included or not): a status line starts the answer
// afresh (an interim 1xx answer is replaced by the next), the empty line ends the head of a
// final answer, later lines (trailers) are left out, and a line without a name is skipped.
void read_header_line(HttpResponse& response, std::string_view line);
// Appends a decoded piece of the body; false, with nothing appended, when the body would grow
// past kMaxAnswerBytes.
bool append_answer_body(std::string& body, std::string_view piece);

// One request run to its end on the calling thread, with the transfer thread's handle set-up,
// callbacks and settling; `connected` runs once the connection stands, before the request goes
// out. The fuzz target's way in: no thread hands the request on.
HttpResponse perform_here(const HttpClient& client, HttpRequest request, const std::function<void()>& connected);

// What the transfer thread is doing, for tests: how often it came out of its wait, and whether
// it waits now with nothing in flight and no time limit, until a request, a cancel or the stop
// wakes it.
struct TransferLoopState {
  std::uint64_t wakeups = 0;
  bool idle = false;
};
TransferLoopState transfer_loop_state();
}  // namespace detail

}  // namespace vorlo::net
