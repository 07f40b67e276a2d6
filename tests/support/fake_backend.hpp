#pragma once
// A local stand-in for the backend: an HTTP server on 127.0.0.1 (random port unless one is given)
// that a test scripts route by route and that records every request it receives.
//
// Routes match a method ("*" for any) and an ECMAScript pattern over the whole path; the route
// added last wins, so a test can override a route of a shared fixture. A request no route takes
// gets 404. A takeover route receives the connection itself (for a WebSocket upgrade, say) and
// owns it from then on. Everything here is thread-safe; handlers run on the server's threads.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <nlohmann/json.hpp>

#include "base/expected.hpp"

namespace vorlo::testing {

struct ReceivedRequest {
  std::size_t connection = 0;  // connections are numbered from 1 in accept order
  std::string method;
  std::string target;  // as sent
  std::string path;
  bool has_query = false;
  std::string query;  // without "?"
  std::vector<std::pair<std::string, std::string>> headers;  // in order, names as sent
  std::string body;

  // First value of a header, names compared case-insensitively.
  std::optional<std::string> header(std::string_view name) const;
  std::vector<std::string> header_values(std::string_view name) const;
};

struct Reply {
  enum class Mode {
    Answer,     // send the answer
    Stall,      // never answer; the connection stays open until the server stops
    Drop,       // close the connection without answering
    StallBody,  // send the head and half of the body, then hold the connection
  };

  unsigned status = 200;
  std::vector<std::pair<std::string, std::string>> headers;  // in order; repeats allowed
  std::string body;
  bool gzip = false;                   // compress the body and add Content-Encoding: gzip
  std::chrono::milliseconds delay{0};  // wait before answering
  Mode mode = Mode::Answer;

  static Reply json(unsigned status, const nlohmann::json& body);
  static Reply text(unsigned status, std::string body, std::string content_type = "text/plain");
  static Reply empty(unsigned status);
  static Reply stall();
  static Reply drop();
  Reply&& header(std::string name, std::string value) &&;
  Reply& header(std::string name, std::string value) &;
};

class FakeBackend {
 public:
  using Handler = std::function<Reply(const ReceivedRequest&)>;
  using Request = boost::beast::http::request<boost::beast::http::string_body>;
  // Runs on the server's io_context; owns the connection. `request` has been recorded already.
  using Takeover = std::function<boost::asio::awaitable<void>(boost::beast::tcp_stream stream, Request request)>;

  explicit FakeBackend(std::uint16_t port = 0, unsigned threads = 2);
  ~FakeBackend();
  FakeBackend(const FakeBackend&) = delete;
  FakeBackend& operator=(const FakeBackend&) = delete;

  std::uint16_t port() const { return port_; }
  std::string origin() const;    // "http://127.0.0.1:PORT"
  std::string base_url() const;  // origin() + "/api/v2"

  void route(std::string method, std::string path_pattern, Handler handler);
  void route(std::string method, std::string path_pattern, Reply reply);
  void takeover(std::string method, std::string path_pattern, Takeover handler);

  // Called with every request as it is received, before it is answered (server threads).
  void on_request(std::function<void(const ReceivedRequest&)> observer);

  std::vector<ReceivedRequest> requests() const;
  std::optional<ReceivedRequest> last_request() const;
  // Waits until at least `count` requests were received.
  bool wait_for_requests(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(30)) const;
  void clear_requests();
  std::size_t connections() const;

  boost::asio::io_context& io() { return *io_; }

  // Closes the listener and every connection; idempotent.
  void stop();

 private:
  struct Route;
  struct Impl;

  std::optional<Handler> find_handler(const ReceivedRequest& request, Takeover* takeover) const;
  boost::asio::awaitable<void> listen();
  boost::asio::awaitable<void> serve(boost::asio::ip::tcp::socket socket, std::size_t id);

  // Destroyed first, by hand: pending connections end while the members they use still live.
  std::unique_ptr<boost::asio::io_context> io_;
  std::unique_ptr<Impl> impl_;
  std::uint16_t port_ = 0;
  std::vector<std::thread> threads_;
  mutable std::mutex mutex_;
  mutable std::condition_variable received_;
  std::vector<std::shared_ptr<Route>> routes_;
  std::vector<ReceivedRequest> requests_;
  std::function<void(const ReceivedRequest&)> observer_;
  std::size_t connections_ = 0;
  std::map<std::size_t, int> live_;  // connection id -> descriptor, while its coroutine runs
  bool stopped_ = false;
};

// Adds the routes of a script:
//   {"routes": [{"method": "GET", "path": "/api/v2/x", "status": 200,
//                "headers": [["name", "value"], ...] or {"name": "value"},
//                "json": any | "body": "text", "gzip": false, "delayMs": 0,
//                "mode": "answer" | "stall" | "drop" | "stall_body"}, ...]}
// A top-level array is taken as the routes. "method" defaults to "*", "status" to 200.
Expected<void, std::string> load_script(FakeBackend& backend, const nlohmann::json& script);

// gzip (RFC 1952) of `data`, for scripted answers.
std::string gzip_compress(std::string_view data);

}  // namespace vorlo::testing
