/*
 * An HTTP server on the loopback address that records what it receives and answers from routes set
 * by a test. A coroutine accepts connections and starts another for each, which reads a request,
 * stores it, tells the observer, looks up a route and then sends, delays, withholds or breaks off
 * the answer. Server threads and test threads share the routes, the recorded requests and the open
 * descriptors under one mutex, which is released before handlers and observers run. Stopping shuts
 * the sockets, joins the threads and only then lets the io_context go. Routes can also be loaded
 * from a JSON script.
 */
#include "fake_backend.hpp"

#include <zlib.h>

#include <sys/socket.h>

#include <regex>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/serializer.hpp>
#include <boost/beast/http/write.hpp>

namespace vorlo::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Json = nlohmann::json;

namespace {

// Folds ASCII letters only, independent of the locale, which is enough for comparing header names.
std::string lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Holds a connection open until the server's io_context goes away.
asio::awaitable<void> hold_forever() {
  // An expiry at the largest time point is never reached, so the coroutine stays suspended without
  // occupying a thread.
  asio::steady_timer timer(co_await asio::this_coro::executor, asio::steady_timer::time_point::max());
  boost::system::error_code ec;
  co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
}

}  // namespace

// Returns the first match in order of arrival; header_values gives the repeated ones too.
std::optional<std::string> ReceivedRequest::header(std::string_view name) const {
  const std::string want = lower(name);
  for (const auto& [n, v] : headers) {
    if (lower(n) == want) return v;
  }
  return std::nullopt;
}

std::vector<std::string> ReceivedRequest::header_values(std::string_view name) const {
  const std::string want = lower(name);
  std::vector<std::string> out;
  for (const auto& [n, v] : headers) {
    if (lower(n) == want) out.push_back(v);
  }
  return out;
}

Reply Reply::json(unsigned status, const Json& body) {
  // The replace handler turns invalid UTF-8 into the replacement character, where the default
  // would throw.
  return Reply::text(status, body.dump(-1, ' ', false, Json::error_handler_t::replace), "application/json");
}

Reply Reply::text(unsigned status, std::string body, std::string content_type) {
  Reply r;
  r.status = status;
  r.body = std::move(body);
  r.headers.emplace_back("Content-Type", std::move(content_type));
  return r;
}

Reply Reply::empty(unsigned status) {
  Reply r;
  r.status = status;
  return r;
}

Reply Reply::stall() {
  Reply r;
  r.mode = Mode::Stall;
  return r;
}

Reply Reply::drop() {
  Reply r;
  r.mode = Mode::Drop;
  return r;
}

// For chains on a temporary: it returns a reference to that same object, so the result must be
// moved or copied before the full expression ends.
Reply&& Reply::header(std::string name, std::string value) && {
  headers.emplace_back(std::move(name), std::move(value));
  return std::move(*this);
}

Reply& Reply::header(std::string name, std::string value) & {
  headers.emplace_back(std::move(name), std::move(value));
  return *this;
}

std::string gzip_compress(std::string_view data) {
  z_stream zs{};
  // 15 is the largest window, and adding 16 makes zlib write a gzip header and trailer instead of
  // its own.
  if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  // Sized by the worst-case bound plus a margin, so that one deflate call with Z_FINISH can
  // complete the stream.
  std::string out(deflateBound(&zs, static_cast<uLong>(data.size())) + 32, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

// Either handler or takeover is set, depending on which function registered the route;
// find_handler tells them apart by testing takeover.
struct FakeBackend::Route {
  std::string method;
  std::regex path;
  Handler handler;
  Takeover takeover;
};

struct FakeBackend::Impl {
  explicit Impl(asio::io_context& io) : acceptor(io) {}
  tcp::acceptor acceptor;
};

// Port 0 lets the system pick a free port, so the real number is read back from the bound socket.
FakeBackend::FakeBackend(std::uint16_t port, unsigned threads)
    : io_(std::make_unique<asio::io_context>()), impl_(std::make_unique<Impl>(*io_)) {
  tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), port);
  impl_->acceptor.open(endpoint.protocol());
  impl_->acceptor.set_option(tcp::acceptor::reuse_address(true));
  impl_->acceptor.bind(endpoint);
  impl_->acceptor.listen();
  port_ = impl_->acceptor.local_endpoint().port();
  // Must be queued before the threads start: run() returns at once when the io_context has no
  // work.
  asio::co_spawn(*io_, listen(), asio::detached);
  for (unsigned i = 0; i < std::max(1u, threads); ++i) threads_.emplace_back([this] { io_->run(); });
}

// The acceptor refers to the io_context, so it goes first. Destroying the io_context then destroys
// coroutines that are still suspended, and their cleanup uses the mutex and the live_ map, which
// as members still exist here.
FakeBackend::~FakeBackend() {
  stop();
  impl_.reset();
  io_.reset();
}

// Later calls return early, so the destructor may follow an explicit stop. The lock is released
// before the join, since a server thread may need it to finish its current step.
void FakeBackend::stop() {
  {
    std::lock_guard lock(mutex_);
    if (stopped_) return;
    stopped_ = true;
    // Peers see the end at once: a shutdown of the descriptor ends every pending operation on
    // it, whichever coroutine (or takeover handler) owns the socket.
    for (const auto& [id, fd] : live_) ::shutdown(fd, SHUT_RDWR);
  }
  io_->stop();
  for (auto& t : threads_) {
    if (t.joinable()) t.join();
  }
  boost::system::error_code ec;
  // Closed only after the join, when no server thread can be using the acceptor.
  impl_->acceptor.close(ec);
}

std::string FakeBackend::origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
std::string FakeBackend::base_url() const { return origin() + "/api/v2"; }

// The pattern is compiled before the lock is taken; a bad one throws std::regex_error and leaves
// the routes unchanged.
void FakeBackend::route(std::string method, std::string path_pattern, Handler handler) {
  auto r = std::make_shared<Route>();
  r->method = std::move(method);
  r->path = std::regex(path_pattern, std::regex::ECMAScript);
  r->handler = std::move(handler);
  std::lock_guard lock(mutex_);
  routes_.push_back(std::move(r));
}

void FakeBackend::route(std::string method, std::string path_pattern, Reply reply) {
  route(std::move(method), std::move(path_pattern), [reply](const ReceivedRequest&) { return reply; });
}

void FakeBackend::takeover(std::string method, std::string path_pattern, Takeover handler) {
  auto r = std::make_shared<Route>();
  r->method = std::move(method);
  r->path = std::regex(path_pattern, std::regex::ECMAScript);
  r->takeover = std::move(handler);
  std::lock_guard lock(mutex_);
  routes_.push_back(std::move(r));
}

// Replaces the previous observer. It is called on a server thread, before the answer is chosen.
void FakeBackend::on_request(std::function<void(const ReceivedRequest&)> observer) {
  std::lock_guard lock(mutex_);
  observer_ = std::move(observer);
}

std::vector<ReceivedRequest> FakeBackend::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::optional<ReceivedRequest> FakeBackend::last_request() const {
  std::lock_guard lock(mutex_);
  if (requests_.empty()) return std::nullopt;
  return requests_.back();
}

// Counts all requests recorded since the last clear, not new ones: with 2 already there, waiting
// for one more takes a count of 3. Returns false on timeout.
bool FakeBackend::wait_for_requests(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return received_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
}

void FakeBackend::clear_requests() {
  std::lock_guard lock(mutex_);
  requests_.clear();
}

std::size_t FakeBackend::connections() const {
  std::lock_guard lock(mutex_);
  return connections_;
}

// Searches from the newest route back, so a later registration overrides an earlier one. The
// pattern must match the whole path without the query: /api does not match /api/v2. An empty
// result means a takeover if *takeover was set, and otherwise no route.
std::optional<FakeBackend::Handler> FakeBackend::find_handler(const ReceivedRequest& request,
                                                              Takeover* takeover) const {
  std::lock_guard lock(mutex_);
  for (auto it = routes_.rbegin(); it != routes_.rend(); ++it) {
    const Route& r = **it;
    if (r.method != "*" && r.method != request.method) continue;
    if (!std::regex_match(request.path, r.path)) continue;
    if (r.takeover) {
      *takeover = r.takeover;
      return std::nullopt;
    }
    return r.handler;
  }
  return std::nullopt;
}

asio::awaitable<void> FakeBackend::listen() {
  for (;;) {
    boost::system::error_code ec;
    tcp::socket socket = co_await impl_->acceptor.async_accept(asio::redirect_error(asio::use_awaitable, ec));
    if (ec) {
      if (ec == asio::error::operation_aborted || !impl_->acceptor.is_open()) co_return;
      continue;
    }
    std::size_t id;
    {
      std::lock_guard lock(mutex_);
      // Numbers start at 1 and are not reset by clear_requests.
      id = ++connections_;
    }
    asio::co_spawn(*io_, serve(std::move(socket), id), asio::detached);
  }
}

asio::awaitable<void> FakeBackend::serve(tcp::socket socket, std::size_t id) {
  beast::tcp_stream stream(std::move(socket));
  {
    std::lock_guard lock(mutex_);
    // A connection accepted while stop() runs would miss its round of shutdowns, so it ends here
    // instead of registering.
    if (stopped_) co_return;
    live_.emplace(id, stream.socket().native_handle());
  }
  // Declared after the stream: the descriptor leaves the registry before it is closed.
  struct Unregister {
    FakeBackend* self;
    std::size_t id;
    ~Unregister() {
      std::lock_guard lock(self->mutex_);
      self->live_.erase(id);
    }
  } unregister{this, id};
  // Outlives the single request, because a read may already have taken in bytes of the next one on
  // the same connection.
  beast::flat_buffer buffer;
  for (;;) {
    http::request_parser<http::string_body> parser;
    // Raises Beast's default limit for request bodies to 64 MiB; a larger one ends the connection
    // through the error below.
    parser.body_limit(64 * 1024 * 1024);
    boost::system::error_code ec;
    co_await http::async_read(stream, buffer, parser, asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return;
    Request req = parser.release();

    ReceivedRequest got;
    got.connection = id;
    got.method = std::string(req.method_string());
    got.target = std::string(req.target());
    auto q = got.target.find('?');
    // Without a question mark q is npos and the whole target is taken. /a?b=1 gives path /a and
    // query b=1, while /a? has a query that is empty.
    got.path = got.target.substr(0, q);
    if (q != std::string::npos) {
      got.has_query = true;
      got.query = got.target.substr(q + 1);
    }
    for (const auto& field : req) got.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
    got.body = req.body();
    std::function<void(const ReceivedRequest&)> observer;
    {
      std::lock_guard lock(mutex_);
      // Recorded before the answer goes out, so a client that has its response can already find
      // the request here.
      requests_.push_back(got);
      // Copied so that it runs without the lock; an observer may then call requests() without
      // deadlock.
      observer = observer_;
    }
    received_.notify_all();
    if (observer) observer(got);

    Takeover takeover;
    auto handler = find_handler(got, &takeover);
    if (takeover) {
      // The handler now owns the stream, but this frame stays suspended until it ends, so the
      // descriptor remains registered and stop() can still shut it.
      co_await takeover(std::move(stream), std::move(req));
      co_return;
    }
    Reply reply;
    if (!handler) {
      reply = Reply::json(404, Json{{"errors", {"record.not_found"}}});
    } else {
      try {
        reply = (*handler)(got);
      } catch (const std::exception& e) {
        // A throwing handler becomes a 500 with the exception's message, and the connection
        // carries on.
        reply = Reply::text(500, e.what());
      }
    }

    // Applies before the mode is looked at, so a stall or a drop can be delayed as well. The timer
    // suspends only this connection.
    if (reply.delay.count() > 0) {
      asio::steady_timer timer(co_await asio::this_coro::executor, reply.delay);
      co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
    }
    if (reply.mode == Reply::Mode::Stall) {
      co_await hold_forever();
      co_return;
    }
    if (reply.mode == Reply::Mode::Drop) {
      stream.socket().shutdown(tcp::socket::shutdown_both, ec);
      stream.socket().close(ec);
      co_return;
    }

    http::response<http::string_body> res;
    res.version(req.version());
    res.result(reply.status);
    // insert keeps repeated names as separate fields, as several Set-Cookie headers need; set
    // would keep only the last.
    for (const auto& [name, value] : reply.headers) res.insert(name, value);
    if (reply.gzip) {
      res.body() = gzip_compress(reply.body);
      res.insert(http::field::content_encoding, "gzip");
    } else {
      res.body() = reply.body;
    }
    res.keep_alive(req.keep_alive());
    // Derives the length header from the body, so it has to come after compression.
    res.prepare_payload();

    if (reply.mode == Reply::Mode::StallBody) {
      http::response_serializer<http::string_body> sr(res);
      co_await http::async_write_header(stream, sr, asio::redirect_error(asio::use_awaitable, ec));
      if (ec) co_return;
      const std::string& body = res.body();
      // The header has announced the full length, but only half follows: of 10 bytes the client
      // gets 5 and waits for the rest.
      co_await asio::async_write(stream.socket(), asio::buffer(body.data(), body.size() / 2),
                                 asio::redirect_error(asio::use_awaitable, ec));
      co_await hold_forever();
      co_return;
    }
    co_await http::async_write(stream, res, asio::redirect_error(asio::use_awaitable, ec));
    if (ec || !req.keep_alive()) {
      // Closes only the sending side, which marks the end of the answer for the peer.
      stream.socket().shutdown(tcp::socket::shutdown_send, ec);
      co_return;
    }
  }
}

// Takes either an array of routes or an object holding one under "routes". Routes are registered
// as they are read, so an error in a later one leaves the earlier ones active. When several match,
// the last in the script wins, as find_handler searches backwards.
Expected<void, std::string> load_script(FakeBackend& backend, const Json& script) {
  const Json* routes = &script;
  if (script.is_object()) {
    auto it = script.find("routes");
    if (it == script.end()) return fail(std::string("script: no \"routes\""));
    routes = &*it;
  }
  if (!routes->is_array()) return fail(std::string("script: \"routes\" is not an array"));
  std::size_t index = 0;
  for (const auto& r : *routes) {
    // Routes are numbered from 0 in the messages.
    const std::string where = "script: route " + std::to_string(index++);
    if (!r.is_object()) return fail(where + " is not an object");
    // An absent key gives the fallback, while a value of the wrong type is an error.
    auto text = [&](const char* key, std::string fallback) -> Expected<std::string, std::string> {
      auto it = r.find(key);
      if (it == r.end()) return fallback;
      if (!it->is_string()) return fail(where + ": \"" + key + "\" is not a text");
      return it->get<std::string>();
    };
    auto method = text("method", "*");
    auto path = text("path", "");
    auto mode = text("mode", "answer");
    if (!method.ok()) return fail(method.error());
    if (!path.ok()) return fail(path.error());
    if (!mode.ok()) return fail(mode.error());
    if (path->empty()) return fail(where + ": no \"path\"");

    Reply reply;
    if (auto it = r.find("status"); it != r.end()) {
      // The type test comes first, so a negative, fractional or quoted status is refused before it
      // is read as a number.
      if (!it->is_number_unsigned() || it->get<std::uint64_t>() < 100 || it->get<std::uint64_t>() > 999)
        return fail(where + ": bad \"status\"");
      reply.status = it->get<unsigned>();
    }
    if (auto it = r.find("headers"); it != r.end()) {
      if (it->is_object()) {
        for (const auto& [name, value] : it->items()) {
          if (!value.is_string()) return fail(where + ": header values are texts");
          reply.headers.emplace_back(name, value.get<std::string>());
        }
      } else if (it->is_array()) {
        // The list form can repeat a name, which the keys of an object cannot.
        for (const auto& pair : *it) {
          if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string())
            return fail(where + ": headers are [name, value] pairs");
          reply.headers.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
        }
      } else {
        return fail(where + ": bad \"headers\"");
      }
    }
    // "json" wins when "body" is given too. It adds a content type unless the headers name one in
    // any letter case; "body" adds none.
    if (auto it = r.find("json"); it != r.end()) {
      reply.body = it->dump(-1, ' ', false, Json::error_handler_t::replace);
      bool has_type = false;
      for (const auto& h : reply.headers) has_type = has_type || lower(h.first) == "content-type";
      if (!has_type) reply.headers.emplace_back("Content-Type", "application/json");
    } else if (auto it = r.find("body"); it != r.end()) {
      if (!it->is_string()) return fail(where + ": \"body\" is not a text");
      reply.body = it->get<std::string>();
    }
    // A value that is not a boolean is ignored here, unlike the other fields, which report it.
    if (auto it = r.find("gzip"); it != r.end() && it->is_boolean()) reply.gzip = it->get<bool>();
    if (auto it = r.find("delayMs"); it != r.end()) {
      if (!it->is_number_unsigned()) return fail(where + ": bad \"delayMs\"");
      reply.delay = std::chrono::milliseconds(it->get<std::uint64_t>());
    }
    if (*mode == "stall") {
      reply.mode = Reply::Mode::Stall;
    } else if (*mode == "drop") {
      reply.mode = Reply::Mode::Drop;
    } else if (*mode == "stall_body") {
      reply.mode = Reply::Mode::StallBody;
    } else if (*mode != "answer") {
      return fail(where + ": unknown \"mode\"");
    }
    try {
      backend.route(*method, *path, reply);
    } catch (const std::regex_error& e) {
      // Turns the exception from compiling the pattern into an error that names the route.
      return fail(where + ": bad \"path\" pattern: " + e.what());
    }
  }
  return {};
}

}  // namespace vorlo::testing
