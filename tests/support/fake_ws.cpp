/*
 * Runs a WebSocket server on one Asio thread: accept_loop() takes each TCP connection and spawns
 * serve(), which stalls, refuses or upgrades it and then records what the client sends. In the
 * other direction, enqueue() posts an operation to the server thread, which queues it on the
 * newest open peer for drain() to write in order. Mode, records and the accept count are shared
 * with the test thread under the mutex, and update() wakes wait_until() after a change. Peers and
 * their queues stay on the server thread and need no lock.
 */
#include "fake_ws.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <variant>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

namespace vorlo::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using asio::ip::tcp;
// Awaited operations return their error code in a tuple instead of throwing, so a lost connection
// ends its coroutine by a plain return.
constexpr auto tuple_awaitable = asio::as_tuple(asio::use_awaitable);

namespace {

struct SendText {
  std::string text;
};
struct SendPing {
  std::string payload;
};
struct SendClose {
  std::uint16_t code;
};
using Op = std::variant<SendText, SendPing, SendClose>;

}  // namespace

struct FakeWs::Impl {
  asio::io_context io;
  tcp::acceptor acceptor{io};
  std::thread thread;

  mutable std::mutex mutex;
  mutable std::condition_variable cv;
  Mode mode = Mode::Accept;
  // Only appended to, so an index taken at the upgrade stays valid when the vector reallocates; a
  // reference would not.
  std::vector<Connection> records;
  std::size_t accepts = 0;

  // Server side of each accepted upgrade; only touched on the server thread.
  struct Peer {
    websocket::stream<beast::tcp_stream> ws;
    std::size_t index;
    std::deque<Op> queue;
    // True while a drain() runs for this peer; a second one would overlap its writes, which the
    // stream does not allow.
    bool writing = false;
    bool accepted = false;  // writes wait for the handshake
    bool open = true;
    Peer(tcp::socket s, std::size_t i) : ws(std::move(s)), index(i) {}
  };
  std::vector<std::shared_ptr<Peer>> peers;
  std::vector<std::shared_ptr<tcp::socket>> stalled;

  // Notifies after the lock is released, so a woken waiter can take the mutex at once.
  template <class F>
  void update(F&& f) {
    {
      std::lock_guard lock(mutex);
      f();
    }
    cv.notify_all();
  }

  asio::awaitable<void> accept_loop() {
    for (;;) {
      auto [ec, socket] = co_await acceptor.async_accept(tuple_awaitable);
      if (ec) co_return;
      Mode m;
      {
        std::lock_guard lock(mutex);
        ++accepts;
        // Copied at accept time, so a later set_mode() leaves this connection as it is.
        m = mode;
      }
      cv.notify_all();
      // Spawned, not awaited: a stalled or long-lived connection must not hold up the next accept.
      asio::co_spawn(io, serve(std::move(socket), m), asio::detached);
    }
  }

  asio::awaitable<void> serve(tcp::socket socket, Mode m) {
    if (m == Mode::Stall) {
      auto s = std::make_shared<tcp::socket>(std::move(socket));
      stalled.push_back(s);
      char buf[512];
      for (;;) {
        auto [ec, n] = co_await s->async_read_some(asio::buffer(buf), tuple_awaitable);
        if (ec) co_return;
      }
    }
    beast::flat_buffer buffer;
    http::request<http::string_body> req;
    // Read as plain HTTP first, so that Refuse can answer it and the record can keep its headers.
    // async_accept() below is then given the parsed request, as its bytes have already left the
    // socket.
    auto [rec, rn] = co_await http::async_read(socket, buffer, req, tuple_awaitable);
    if (rec) co_return;
    if (m == Mode::Refuse) {
      http::response<http::string_body> res{http::status::forbidden, req.version()};
      res.set(http::field::content_type, "text/plain");
      res.body() = "forbidden";
      res.prepare_payload();
      co_await http::async_write(socket, res, tuple_awaitable);
      boost::system::error_code ignored;
      socket.shutdown(tcp::socket::shutdown_both, ignored);
      co_return;
    }

    Connection record;
    record.target = std::string(req.target());
    record.host = std::string(req[http::field::host]);
    // operator[] gives an empty string for a missing header and for an empty one, so presence
    // needs its own lookup.
    record.has_cookie = req.find(http::field::cookie) != req.end();
    record.cookie = std::string(req[http::field::cookie]);
    record.user_agent = std::string(req[http::field::user_agent]);
    record.opened = Clock::now();

    std::size_t index;
    {
      std::lock_guard lock(mutex);
      // Recorded before the handshake ends; if that fails, the record stays and is marked ended.
      index = records.size();
      records.push_back(record);
    }
    auto peer = std::make_shared<Peer>(std::move(socket), index);
    // Beast runs this callback inside a read, so pongs arrive only while the read loop below is
    // active.
    peer->ws.control_callback([this, index](websocket::frame_type kind, beast::string_view payload) {
      if (kind != websocket::frame_type::pong) return;
      update([&] { records[index].pongs.emplace_back(payload); });
    });
    // From here newest() can pick the peer; operations that come before the handshake ends wait in
    // its queue.
    peers.push_back(peer);
    auto [aec] = co_await peer->ws.async_accept(req, tuple_awaitable);
    if (aec) {
      peer->open = false;
      update([&] { records[index].ended = true; });
      co_return;
    }
    peer->accepted = true;
    start_writing(peer);

    beast::flat_buffer in;
    for (;;) {
      auto [ec, n] = co_await peer->ws.async_read(in, tuple_awaitable);
      if (ec) {
        peer->open = false;
        const auto read_error = ec;  // clang 14 cannot capture a structured binding
        update([&] {
          auto& r = records[index];
          // This error means a completed closing handshake. A dropped TCP connection gives another
          // one and sets only ended.
          if (read_error == websocket::error::closed) {
            r.close_received = true;
            auto code = peer->ws.reason().code;
            if (code != websocket::close_code::none) r.close_code = static_cast<std::uint16_t>(code);
          }
          r.ended = true;
        });
        co_return;
      }
      std::string text = beast::buffers_to_string(in.data());
      in.consume(in.size());
      if (!peer->ws.got_text()) continue;
      update([&] {
        records[index].texts.push_back(std::move(text));
        records[index].text_times.push_back(Clock::now());
      });
    }
  }

  asio::awaitable<void> drain(std::shared_ptr<Peer> peer) {
    while (!peer->queue.empty()) {
      // Moved into the coroutine frame, which keeps the text alive until the write ends.
      Op op = std::move(peer->queue.front());
      peer->queue.pop_front();
      if (auto* t = std::get_if<SendText>(&op)) {
        peer->ws.text(true);
        co_await peer->ws.async_write(asio::buffer(t->text), tuple_awaitable);
      } else if (auto* p = std::get_if<SendPing>(&op)) {
        co_await peer->ws.async_ping(websocket::ping_data(p->payload.c_str()), tuple_awaitable);
      } else if (auto* c = std::get_if<SendClose>(&op)) {
        co_await peer->ws.async_close(websocket::close_reason(c->code), tuple_awaitable);
      }
    }
    // No await lies between the last empty check and this line, so nothing can be queued in the
    // gap and left unsent.
    peer->writing = false;
  }

  std::shared_ptr<Peer> newest() {
    for (auto it = peers.rbegin(); it != peers.rend(); ++it) {
      if ((*it)->open) return *it;
    }
    return nullptr;
  }

  void start_writing(const std::shared_ptr<Peer>& peer) {
    if (!peer->accepted || peer->writing || peer->queue.empty()) return;
    peer->writing = true;
    asio::co_spawn(io, drain(peer), asio::detached);
  }

  // The peer is chosen when the posted work runs, not when the test calls. Without an open peer
  // the operation is dropped, so a test should wait for its connection first.
  void enqueue(Op op) {
    asio::post(io, [this, op = std::move(op)]() mutable {
      auto peer = newest();
      if (!peer) return;
      peer->queue.push_back(std::move(op));
      start_writing(peer);
    });
  }
};

FakeWs::FakeWs() : impl_(std::make_unique<Impl>()) {
  tcp::endpoint ep(asio::ip::make_address("127.0.0.1"), 0);
  impl_->acceptor.open(ep.protocol());
  impl_->acceptor.set_option(tcp::acceptor::reuse_address(true));
  impl_->acceptor.bind(ep);
  impl_->acceptor.listen();
  // The listener is up and the loop is queued before the thread starts, so port() works once the
  // constructor returns and run() finds work to do.
  asio::co_spawn(impl_->io, impl_->accept_loop(), asio::detached);
  impl_->thread = std::thread([this] { impl_->io.run(); });
}

FakeWs::~FakeWs() {
  // stop() makes run() return with operations still pending; the join must precede the end of
  // impl_, whose members the coroutines use.
  impl_->io.stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

std::uint16_t FakeWs::port() const { return impl_->acceptor.local_endpoint().port(); }

std::string FakeWs::url(const std::string& resource) const {
  return "ws://127.0.0.1:" + std::to_string(port()) + resource;
}

void FakeWs::set_mode(Mode mode) {
  std::lock_guard lock(impl_->mutex);
  impl_->mode = mode;
}

std::vector<FakeWs::Connection> FakeWs::connections() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->records;
}

std::size_t FakeWs::tcp_accepts() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->accepts;
}

void FakeWs::send_text(const std::string& text) { impl_->enqueue(SendText{text}); }
void FakeWs::send_ping(const std::string& payload) { impl_->enqueue(SendPing{payload}); }
void FakeWs::close_newest(std::uint16_t code) { impl_->enqueue(SendClose{code}); }

void FakeWs::drop_newest() {
  asio::post(impl_->io, [this] {
    auto peer = impl_->newest();
    if (!peer) return;
    peer->open = false;
    boost::system::error_code ignored;
    // Closes the socket beneath the WebSocket layer, so the pending read in serve() fails and
    // marks the record ended.
    peer->ws.next_layer().socket().close(ignored);
  });
}

bool FakeWs::wait_until(const std::function<bool(const std::vector<Connection>&)>& pred,
                        std::chrono::milliseconds timeout) const {
  std::unique_lock lock(impl_->mutex);
  // pred runs with the mutex held, so it must not call connections() or another locking method. It
  // is tested before the first wait, so a condition already met returns at once.
  return impl_->cv.wait_for(lock, timeout, [&] { return pred(impl_->records); });
}

std::uint16_t FakeWs::unused_port() {
  asio::io_context io;
  tcp::acceptor a(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  // Read before close(), since a closed acceptor has no local endpoint.
  auto port = a.local_endpoint().port();
  a.close();
  return port;
}

}  // namespace vorlo::testing
