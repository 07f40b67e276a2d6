#include "ws/ws.hpp"

#include <algorithm>
#include <atomic>
#include <string>
#include <variant>
#include <vector>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <boost/url/parse.hpp>

#include "base/json_depth.hpp"
#include "base/json_read.hpp"
#include "log/log.hpp"
#include "net/http.hpp"

namespace vorlo::ws {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using asio::ip::tcp;
using namespace asio::experimental::awaitable_operators;

namespace detail {

// Shared by the two ends of a stop channel. The task registers the timer it waits on; firing
// moves that timer's expiry into the past on the task's strand, which ends the wait and every
// later wait at once.
struct StopState {
  std::mutex mutex;
  bool fired = false;
  std::weak_ptr<asio::steady_timer> waiter;

  // Runs `f` unless the stop has fired, holding off a fire() meanwhile: once fire() has
  // returned, nothing run through here can still be under way.
  template <class F>
  void unless_fired(F&& f) {
    std::lock_guard lock(mutex);
    if (!fired) f();
  }

  void fire() {
    std::shared_ptr<asio::steady_timer> timer;
    {
      std::lock_guard lock(mutex);
      if (fired) return;
      fired = true;
      timer = waiter.lock();
    }
    if (timer) {
      auto ex = timer->get_executor();
      asio::post(ex, [timer] { timer->expires_at(asio::steady_timer::time_point::min()); });
    }
  }
};

}  // namespace detail

bool StopReceiver::fired() const {
  std::lock_guard lock(state_->mutex);
  return state_->fired;
}

StopSender& StopSender::operator=(StopSender&& other) noexcept {
  if (this != &other) {
    if (state_) state_->fire();
    state_ = std::move(other.state_);
  }
  return *this;
}

StopSender::~StopSender() {
  if (state_) state_->fire();
}

void StopSender::fire() {
  if (state_) state_->fire();
}

StopChannel stop_channel() {
  auto state = std::make_shared<detail::StopState>();
  return StopChannel{StopSender(state), StopReceiver(state)};
}

void stop_ws(WsHandle& handle) {
  std::optional<StopSender> taken;
  {
    std::lock_guard lock(handle.mutex);
    taken.swap(handle.stop);
  }
  if (taken) taken->fire();
}

WsTimings WsTimings::scaled(double factor) const {
  auto s = [factor](std::chrono::milliseconds d) {
    return std::chrono::milliseconds(std::max<std::int64_t>(1, static_cast<std::int64_t>(d.count() * factor)));
  };
  return WsTimings{s(connect_timeout), s(ping_interval), s(first_delay), s(max_delay), s(close_timeout)};
}

std::chrono::duration<double> next_backoff(std::chrono::duration<double> delay, std::chrono::duration<double> max) {
  return std::min(delay * 1.5, max);
}

namespace {

struct StreamEvent {
  std::string_view name;
  shell::Json payload;
};

// The events one text message of the stream stands for, in the order of its member names.
std::vector<StreamEvent> stream_events(std::string_view text) {
  // Like an HTTP answer, a message nested too deeply stays text, and the stream forwards only
  // objects.
  if (!json_within_depth(text)) {
    log::debug(kTarget, "ws mesajı çok derin; yok sayıldı", {{"bytes", std::to_string(text.size())}});
    return {};
  }
  auto msg = read_json(text);
  if (msg.is_discarded() || !msg.is_object()) return {};
  std::vector<StreamEvent> events;
  for (auto& [key, value] : msg.items()) {
    if (key == "event" || key == "stream" || key == "success") continue;
    if (key == "balances") {
      events.push_back({"ws:balances", std::move(value)});
    } else if (key == "deposit_address") {
      events.push_back({"ws:deposit_address", std::move(value)});
    } else if (key.starts_with("private.") && key.ends_with(".inbox")) {
      events.push_back({"ws:inbox", std::move(value)});
    } else {
      log::debug(kTarget, "ws bilinmeyen akış", {{"key", key}});
    }
  }
  return events;
}

}  // namespace

void ws_dispatch(shell::Shell& app, std::string_view text) {
  for (const auto& e : stream_events(text)) app.emit(e.name, e.payload);
}

namespace {

using Executor = asio::any_io_executor;
using PlainWs = websocket::stream<beast::tcp_stream>;
using TlsWs = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;
constexpr auto tuple_awaitable = asio::as_tuple(asio::use_awaitable);

constexpr std::string_view kPing = R"({"event":"ping"})";

void emit_state(shell::Shell& app, std::uint32_t attempt, std::string_view state) {
  shell::Json payload = shell::Json::object();
  payload["attempt"] = attempt;
  payload["state"] = state;
  app.emit("ws:state", payload);
}

// A header value may hold visible ASCII and tabs only.
bool valid_header_value(std::string_view v) {
  return std::all_of(v.begin(), v.end(), [](char c) {
    auto u = static_cast<unsigned char>(c);
    return u == '\t' || (u >= 0x20 && u <= 0x7E);
  });
}

struct Target {
  bool tls = false;
  std::string host;       // for name resolution, SNI and certificate checks (no brackets)
  std::string port;
  std::string authority;  // the Host header
  std::string resource;   // path and query
};

Expected<Target, std::string> parse_target(const std::string& url) {
  auto parsed = boost::urls::parse_absolute_uri(url);
  if (!parsed) return fail(std::string("URL error: ") + parsed.error().message());
  const auto& u = *parsed;
  Target t;
  if (u.scheme() == "wss") {
    t.tls = true;
  } else if (u.scheme() != "ws") {
    return fail(std::string("URL error: URL scheme not supported"));
  }
  if (!u.has_authority() || u.encoded_host().empty()) return fail(std::string("URL error: No host name in the URL"));
  t.host = u.host_address();
  t.port = u.has_port() ? std::string(u.port()) : std::string(t.tls ? "443" : "80");
  t.authority = std::string(u.encoded_host_and_port());
  t.resource = std::string(u.encoded_path());
  if (t.resource.empty()) t.resource = "/";
  if (u.has_query()) t.resource += "?" + std::string(u.encoded_query());
  return t;
}

// One TLS client context for the process: peers are verified against the same built-in roots
// as the HTTP client, never the system trust store.
ssl::context& tls_context() {
  static ssl::context ctx = [] {
    ssl::context c(ssl::context::tls_client);
    c.set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                  ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1);
    boost::system::error_code ec;
    const auto pem = net::root_certificates_pem();
    c.add_certificate_authority(asio::buffer(pem.data(), pem.size()), ec);
    if (ec) log::error(kTarget, "ws kök sertifikaları yüklenemedi", {{"error", ec.message()}});
    c.set_verify_mode(ssl::verify_peer);
    return c;
  }();
  return ctx;
}

// Waits on the task's stop channel; completes at once once it has fired.
class StopWait {
 public:
  StopWait(Executor ex, std::shared_ptr<detail::StopState> state)
      : state_(std::move(state)), timer_(std::make_shared<asio::steady_timer>(ex, asio::steady_timer::time_point::max())) {
    std::lock_guard lock(state_->mutex);
    if (state_->fired) {
      timer_->expires_at(asio::steady_timer::time_point::min());
    } else {
      state_->waiter = timer_;
    }
  }
  ~StopWait() {
    std::lock_guard lock(state_->mutex);
    state_->waiter.reset();
  }
  StopWait(const StopWait&) = delete;
  StopWait& operator=(const StopWait&) = delete;

  const std::shared_ptr<detail::StopState>& state() const { return state_; }

  asio::awaitable<void> wait() {
    while (!fired()) {
      // Ends early when the stop fires (expiry moved into the past) or when a sibling wins.
      auto [ec] = co_await timer_->async_wait(tuple_awaitable);
      if (ec == asio::error::operation_aborted && !fired()) {
        // Cancelled by a sibling operation: the race is decided elsewhere.
        co_return;
      }
    }
  }

 private:
  bool fired() const {
    std::lock_guard lock(state_->mutex);
    return state_->fired;
  }
  std::shared_ptr<detail::StopState> state_;
  std::shared_ptr<asio::steady_timer> timer_;
};

asio::awaitable<void> sleep_for(std::chrono::steady_clock::duration d) {
  asio::steady_timer t(co_await asio::this_coro::executor, d);
  co_await t.async_wait(tuple_awaitable);
}

// Set once on the task's strand; waiters resume at once.
class Latch {
 public:
  explicit Latch(Executor ex) : timer_(ex, asio::steady_timer::time_point::max()) {}
  void set() {
    set_ = true;
    timer_.cancel();
  }
  asio::awaitable<void> wait() {
    if (!set_) co_await timer_.async_wait(tuple_awaitable);
  }
  bool is_set() const { return set_; }

 private:
  asio::steady_timer timer_;
  bool set_ = false;
};

beast::tcp_stream& tcp_of(PlainWs& ws) { return ws.next_layer(); }
beast::tcp_stream& tcp_of(TlsWs& ws) { return ws.next_layer().next_layer(); }

template <class Ws>
void decorate(Ws& ws, const WsTaskInputs& in) {
  std::string cookie = valid_header_value(in.cookie) ? in.cookie : std::string();
  std::string ua = in.user_agent;
  ws.set_option(websocket::stream_base::decorator([cookie, ua](websocket::request_type& req) {
    req.set(beast::http::field::cookie, cookie);
    req.set(beast::http::field::user_agent, ua);
  }));
  // The connect phase has its own limit and the open connection is watched by pings; Beast's
  // own timers would only duplicate them.
  websocket::stream_base::timeout t{};
  t.handshake_timeout = std::chrono::seconds(30);
  t.idle_timeout = websocket::stream_base::none();
  t.keep_alive_pings = false;
  ws.set_option(t);
}

using ConnectResult = std::variant<std::shared_ptr<PlainWs>, std::shared_ptr<TlsWs>, std::string>;

asio::awaitable<ConnectResult> connect(const Target& target, const WsTaskInputs& in) {
  auto ex = co_await asio::this_coro::executor;
  tcp::resolver resolver(ex);
  auto [rec, endpoints] = co_await resolver.async_resolve(target.host, target.port, tuple_awaitable);
  if (rec) co_return rec.message();

  if (!target.tls) {
    auto ws = std::make_shared<PlainWs>(ex);
    auto [cec, ep] = co_await tcp_of(*ws).async_connect(endpoints, tuple_awaitable);
    if (cec) co_return cec.message();
    decorate(*ws, in);
    auto [hec] = co_await ws->async_handshake(target.authority, target.resource, tuple_awaitable);
    if (hec) co_return hec.message();
    co_return ws;
  }

  auto ws = std::make_shared<TlsWs>(ex, tls_context());
  auto [cec, ep] = co_await tcp_of(*ws).async_connect(endpoints, tuple_awaitable);
  if (cec) co_return cec.message();
  auto& tls = ws->next_layer();
  // Server name for SNI (not for IP literals) and the name the certificate must carry.
  boost::system::error_code addr_ec;
  asio::ip::make_address(target.host, addr_ec);
  if (addr_ec && !SSL_set_tlsext_host_name(tls.native_handle(), target.host.c_str())) {
    co_return std::string("tls: server name");
  }
  tls.set_verify_mode(ssl::verify_peer);
  tls.set_verify_callback(ssl::host_name_verification(target.host));
  auto [tec] = co_await tls.async_handshake(ssl::stream_base::client, tuple_awaitable);
  if (tec) co_return tec.message();
  decorate(*ws, in);
  auto [hec] = co_await ws->async_handshake(target.authority, target.resource, tuple_awaitable);
  if (hec) co_return hec.message();
  co_return ws;
}

bool is_quiet_end(const boost::system::error_code& ec) {
  return ec == websocket::error::closed || ec == asio::error::eof || ec == beast::http::error::end_of_stream ||
         ec == ssl::error::stream_truncated;
}

// Messages reach the pages only while the stop has not fired. The stop fires in the same step
// that ends the session this stream was opened for (a lock, a logout, a new login, a lost
// session), so what still arrives after it, during the closing handshake or before the task
// sees the stop, speaks for a session that is over and is dropped.
template <class Ws>
asio::awaitable<void> read_loop(shell::Shell& app, std::shared_ptr<Ws> ws, std::shared_ptr<Latch> done,
                                std::shared_ptr<bool> closing, std::shared_ptr<detail::StopState> stop) {
  beast::flat_buffer buffer;
  for (;;) {
    // Pings from the server are answered with a matching pong by the stream itself.
    auto [ec, n] = co_await ws->async_read(buffer, tuple_awaitable);
    if (ec) {
      if (!*closing && !is_quiet_end(ec)) log::warn(kTarget, "ws okuma", {{"error", ec.message()}});
      break;
    }
    if (ws->got_text()) {
      auto data = buffer.cdata();
      auto events = stream_events(std::string_view(static_cast<const char*>(data.data()), data.size()));
      stop->unless_fired([&] {
        for (const auto& e : events) app.emit(e.name, e.payload);
      });
    }
    buffer.consume(buffer.size());
  }
  done->set();
}

enum class OpenEnd { Stopped, Lost };

// An open connection: pings, reads, and the stop. Ends with the connection closed.
template <class Ws>
asio::awaitable<OpenEnd> run_open(shell::Shell& app, std::shared_ptr<Ws> ws, StopWait& stop, const WsTimings& timings) {
  auto ex = co_await asio::this_coro::executor;
  ws->text(true);
  auto done = std::make_shared<Latch>(ex);
  auto closing = std::make_shared<bool>(false);
  asio::co_spawn(ex, read_loop(app, ws, done, closing, stop.state()), asio::detached);

  const auto opened = std::chrono::steady_clock::now();
  asio::steady_timer tick(ex);
  std::uint64_t ticks = 0;
  OpenEnd end = OpenEnd::Lost;
  for (;;) {
    tick.expires_at(opened + timings.ping_interval * (++ticks));
    auto which = co_await (stop.wait() || tick.async_wait(tuple_awaitable) || done->wait());
    if (which.index() == 0) {
      *closing = true;
      co_await (ws->async_close(websocket::close_code::none, tuple_awaitable) || sleep_for(timings.close_timeout));
      end = OpenEnd::Stopped;
      break;
    }
    if (which.index() == 2) break;
    auto [wec, n] = co_await ws->async_write(asio::buffer(kPing), tuple_awaitable);
    if (wec) break;
  }
  *closing = true;
  boost::system::error_code ignored;
  tcp_of(*ws).socket().close(ignored);
  co_await done->wait();
  co_return end;
}

}  // namespace

shell::Task<void> ws_task(shell::Shell& app, WsTaskInputs inputs, StopReceiver receiver, WsTimings timings) {
  auto ex = co_await asio::this_coro::executor;
  StopWait stop(ex, receiver.state());
  std::uint32_t attempt = 0;
  std::chrono::duration<double> delay = timings.first_delay;
  const std::chrono::duration<double> max_delay = timings.max_delay;

  emit_state(app, attempt, "connecting");
  auto target = parse_target(inputs.url);
  if (!target.ok()) {
    log::error(kTarget, "ws url", {{"error", target.error()}});
    co_return;
  }

  for (;;) {
    if (attempt > 0) emit_state(app, attempt, "reconnecting");
    auto outcome = co_await (stop.wait() || connect(*target, inputs) || sleep_for(timings.connect_timeout));
    if (outcome.index() == 0) {
      emit_state(app, attempt, "closed");
      co_return;
    }
    if (outcome.index() == 2) {
      log::warn(kTarget, "ws bağlantı zaman aşımı");
    } else {
      auto& result = std::get<1>(outcome);
      if (auto* err = std::get_if<std::string>(&result)) {
        log::warn(kTarget, "ws bağlanamadı", {{"error", *err}});
      } else {
        attempt = 0;
        delay = timings.first_delay;
        emit_state(app, 0, "open");
        log::info(kTarget, "ws açık");
        OpenEnd end = OpenEnd::Lost;
        if (auto* plain = std::get_if<std::shared_ptr<PlainWs>>(&result)) {
          end = co_await run_open(app, *plain, stop, timings);
        } else {
          end = co_await run_open(app, std::get<std::shared_ptr<TlsWs>>(result), stop, timings);
        }
        if (end == OpenEnd::Stopped) {
          emit_state(app, 0, "closed");
          co_return;
        }
      }
    }

    attempt += 1;
    emit_state(app, attempt, "closed");
    auto waited = co_await (stop.wait() || sleep_for(std::chrono::duration_cast<std::chrono::steady_clock::duration>(delay)));
    if (waited.index() == 0) co_return;
    delay = next_backoff(delay, max_delay);
  }
}

void spawn_ws_task(shell::Shell& app, WsTaskInputs inputs, StopReceiver stop, WsTimings timings) {
  auto strand = asio::make_strand(app.runtime().io());
  asio::co_spawn(strand, ws_task(app, std::move(inputs), std::move(stop), timings), [](std::exception_ptr e) {
    if (e) log::error(kTarget, "ws görevi beklenmedik biçimde bitti");
  });
}

void start_ws(shell::Shell& app, WsHandle& handle, WsTaskInputs inputs, WsTimings timings) {
  stop_ws(handle);
  auto channel = stop_channel();
  {
    std::lock_guard lock(handle.mutex);
    handle.stop.emplace(std::move(channel.sender));  // a sender still stored fires as it is replaced
  }
  spawn_ws_task(app, std::move(inputs), std::move(channel.receiver), timings);
}

}  // namespace vorlo::ws
