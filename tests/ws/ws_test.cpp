#include "ws/ws.hpp"

#include <gtest/gtest.h>

#include <thread>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>

#include "fake_shell.hpp"
#include "fake_ws.hpp"
#include "log/log.hpp"

namespace vorlo::ws {
namespace {

using namespace std::chrono_literals;
using testing::EmittedEvent;
using testing::FakeShell;
using testing::FakeWs;
using Clock = std::chrono::steady_clock;

// Stamps every "ws:state" event as it is emitted.
class TimedShell : public FakeShell {
 public:
  struct Stamp {
    std::string state;
    std::uint32_t attempt;
    Clock::time_point at;
  };
  void emit(std::string_view event, const shell::JsonText& payload) override {
    if (event == "ws:state") {
      auto v = payload.value();
      std::lock_guard lock(mutex_);
      stamps_.push_back({v["state"].get<std::string>(), v["attempt"].get<std::uint32_t>(), Clock::now()});
    }
    FakeShell::emit(event, payload);
  }
  std::vector<Stamp> stamps() {
    std::lock_guard lock(mutex_);
    return stamps_;
  }

 private:
  std::mutex mutex_;
  std::vector<Stamp> stamps_;
};

std::vector<std::string> state_texts(const std::vector<EmittedEvent>& events) {
  std::vector<std::string> out;
  for (const auto& e : events) {
    if (e.event == "ws:state") out.push_back(e.text);
  }
  return out;
}

std::string st(std::uint32_t attempt, const char* state) {
  return R"({"attempt":)" + std::to_string(attempt) + R"(,"state":")" + state + R"("})";
}

// Waits until the "ws:state" texts end with `tail`.
bool wait_states(FakeShell& shell, std::vector<std::string> tail, std::chrono::milliseconds timeout = 30s) {
  return shell.wait_for_events(
      [&](const std::vector<EmittedEvent>& events) {
        auto s = state_texts(events);
        return s.size() >= tail.size() && std::equal(tail.begin(), tail.end(), s.end() - tail.size());
      },
      timeout);
}

WsTimings fast() {
  WsTimings t;
  t.connect_timeout = 2000ms;
  t.first_delay = 20ms;
  t.max_delay = 200ms;
  t.ping_interval = 10s;
  t.close_timeout = 200ms;
  return t;
}

// For tests that expect a TLS connect to fail with an error: the first wss connect of a process
// also builds the TLS context from the built-in roots, which on a loaded machine under the
// sanitizers takes longer than fast()'s budget, and a timeout would stand in for the error.
WsTimings tls_fast() {
  WsTimings t = fast();
  t.connect_timeout = 30s;
  return t;
}
constexpr std::chrono::milliseconds kTlsWait = 30s;

WsTaskInputs inputs(const std::string& url) { return {url, "_barong_session=abc123", "VorloWallet-Desktop (Linux)"}; }

TEST(WsDispatch, MembersBecomeEvents) {
  struct Case {
    const char* text;
    std::vector<std::pair<std::string, std::string>> events;  // name, payload text
    std::vector<std::string> unknown_keys;
  } cases[] = {
      {R"({"private.U123.inbox":{"id":7},"balances":{"btc":["1.5","0"]}})",
       {{"ws:balances", R"({"btc":["1.5","0"]})"}, {"ws:inbox", R"({"id":7})"}},
       {}},
      {R"({"event":"subscribe","stream":["balances"]})", {}, {}},
      {R"({"success":{"message":"subscribed"},"deposit_address":"tb1q"})", {{"ws:deposit_address", R"("tb1q")"}}, {}},
      {R"({"private.inbox":null,"Private.x.inbox":1,"balance":2})", {{"ws:inbox", "null"}}, {"Private.x.inbox", "balance"}},
      {R"({"private.x.inboxes":1})", {}, {"private.x.inboxes"}},
      {"not json", {}, {}},
      {R"([{"balances":1}])", {}, {}},
      {R"("balances")", {}, {}},
      {"{\"balances\":\"\xff\"}", {}, {}},
  };
  for (const auto& c : cases) {
    FakeShell shell;
    log::Capture logs;
    ws_dispatch(shell, c.text);
    std::vector<std::pair<std::string, std::string>> got;
    for (const auto& e : shell.events()) got.emplace_back(e.event, e.text);
    EXPECT_EQ(got, c.events) << c.text;
    std::vector<std::string> keys;
    for (const auto& r : logs.find("ws bilinmeyen akış")) {
      EXPECT_EQ(r.level, log::Level::Debug);
      EXPECT_EQ(r.target, "vorlo_wallet_desktop_lib::ws");
      keys.push_back(*r.field("key"));
    }
    EXPECT_EQ(keys, c.unknown_keys) << c.text;
  }
}

// A message nested a million levels deep (2 MB) used to end the process when its payload was
// written out for the page; past 128 levels it is now ignored like any other non-object text.
TEST(WsDispatch, DeepNestingStopsAtTheLimit) {
  auto nested = [](std::size_t levels) {
    // {"balances": [[...[]...]]} with `levels` levels counting the outer object.
    return "{\"balances\":" + std::string(levels - 1, '[') + std::string(levels - 1, ']') + "}";
  };
  {
    FakeShell shell;
    ws_dispatch(shell, nested(1'000'000));
    EXPECT_TRUE(shell.events().empty());
  }
  {
    FakeShell shell;
    ws_dispatch(shell, nested(129));
    EXPECT_TRUE(shell.events().empty());
  }
  FakeShell shell;
  ws_dispatch(shell, nested(128));
  ASSERT_EQ(shell.events().size(), 1u);
  EXPECT_EQ(shell.events()[0].event, "ws:balances");
  EXPECT_EQ(shell.events()[0].text, std::string(127, '[') + std::string(127, ']'));
}

TEST(WsBackoff, GrowsByHalfUpToThirtySeconds) {
  std::vector<double> waits;
  std::chrono::duration<double> d = 1s;
  for (int i = 0; i < 12; ++i) {
    waits.push_back(d.count());
    d = next_backoff(d, 30s);
  }
  EXPECT_DOUBLE_EQ(waits[0], 1.0);
  EXPECT_DOUBLE_EQ(waits[1], 1.5);
  EXPECT_DOUBLE_EQ(waits[2], 2.25);
  EXPECT_DOUBLE_EQ(waits[3], 3.375);
  EXPECT_LT(waits[8], 30.0);
  EXPECT_DOUBLE_EQ(waits[9], 30.0);
  EXPECT_DOUBLE_EQ(waits[11], 30.0);
}

TEST(WsTask, HandshakeCarriesCookieAndUserAgent) {
  FakeWs server;
  FakeShell shell;
  WsHandle handle;
  start_ws(shell, handle, inputs(server.url("/api/v2/ranger/private/?stream=balances&stream=deposit_address")), fast());
  ASSERT_TRUE(server.wait_until([](auto& c) { return c.size() == 1; }));
  auto c = server.connections()[0];
  EXPECT_EQ(c.target, "/api/v2/ranger/private/?stream=balances&stream=deposit_address");
  EXPECT_EQ(c.host, "127.0.0.1:" + std::to_string(server.port()));
  EXPECT_EQ(c.cookie, "_barong_session=abc123");
  EXPECT_EQ(c.user_agent, "VorloWallet-Desktop (Linux)");
  stop_ws(handle);
  ASSERT_TRUE(wait_states(shell, {st(0, "closed")}));

  // A cookie that is no valid header value is sent empty.
  shell.clear_events();
  auto bad = inputs(server.url("/"));
  bad.cookie = "_barong_session=a\r\nX-Evil: 1";
  start_ws(shell, handle, bad, fast());
  ASSERT_TRUE(server.wait_until([](auto& c) { return c.size() == 2; }));
  EXPECT_TRUE(server.connections()[1].has_cookie);
  EXPECT_EQ(server.connections()[1].cookie, "");
  stop_ws(handle);
  ASSERT_TRUE(wait_states(shell, {st(0, "closed")}));
}

TEST(WsTask, ServerCloseThenReconnectAndDispatch) {
  FakeWs server;
  TimedShell shell;
  WsHandle handle;
  start_ws(shell, handle, inputs(server.url("/")), fast());
  ASSERT_TRUE(wait_states(shell, {st(0, "connecting"), st(0, "open")}));
  ASSERT_TRUE(server.wait_until([](auto& c) { return c.size() == 1; }));

  server.send_text(R"({"balances":{"eth":["2","1"]},"private.U1.inbox":{"n":1}})");
  ASSERT_TRUE(shell.wait_for_events([](auto& ev) {
    return std::any_of(ev.begin(), ev.end(), [](auto& e) { return e.event == "ws:inbox"; });
  }));
  auto balances = shell.events_named("ws:balances");
  ASSERT_EQ(balances.size(), 1u);
  EXPECT_EQ(balances[0].text, R"({"eth":["2","1"]})");
  EXPECT_EQ(balances[0].target, "*");

  server.close_newest();
  ASSERT_TRUE(wait_states(shell, {st(0, "connecting"), st(0, "open"), st(1, "closed"), st(1, "reconnecting"), st(0, "open")}));
  auto stamps = shell.stamps();
  ASSERT_EQ(stamps.size(), 5u);
  EXPECT_GE(stamps[3].at - stamps[2].at, fast().first_delay);

  stop_ws(handle);
  ASSERT_TRUE(wait_states(shell, {st(0, "open"), st(0, "closed")}));
}

TEST(WsTask, UnreachableBackendBacksOffWithGrowingWaits) {
  TimedShell shell;
  WsHandle handle;
  WsTimings t = fast();
  t.first_delay = 8ms;
  t.max_delay = 60ms;
  start_ws(shell, handle, inputs("ws://127.0.0.1:" + std::to_string(FakeWs::unused_port()) + "/"), t);
  ASSERT_TRUE(wait_states(shell, {st(12, "closed")}, 10s));
  stop_ws(handle);
  auto stamps = shell.stamps();

  EXPECT_EQ(stamps[0].state, "connecting");
  EXPECT_EQ(stamps[0].attempt, 0u);
  std::chrono::duration<double> expected = t.first_delay;
  for (std::uint32_t n = 1; n <= 11; ++n) {
    // closed n sits at index 2n-1, the reconnect that ends its wait at 2n.
    const auto& closed = stamps[2 * n - 1];
    const auto& again = stamps[2 * n];
    EXPECT_EQ(closed.state, "closed");
    EXPECT_EQ(closed.attempt, n);
    EXPECT_EQ(again.state, "reconnecting");
    EXPECT_EQ(again.attempt, n);
    auto gap = std::chrono::duration<double>(again.at - closed.at);
    EXPECT_GE(gap.count(), expected.count() * 0.999) << "wait " << n;
    expected = next_backoff(expected, t.max_delay);
  }
  EXPECT_DOUBLE_EQ(expected.count(), 0.060);
}

TEST(WsTask, HangingHandshakeTimesOut) {
  FakeWs server;
  server.set_mode(FakeWs::Mode::Stall);
  FakeShell shell;
  log::Capture logs;
  WsHandle handle;
  WsTimings t = fast();
  t.connect_timeout = 80ms;
  t.first_delay = 5s;
  start_ws(shell, handle, inputs(server.url("/")), t);
  ASSERT_TRUE(wait_states(shell, {st(0, "connecting"), st(1, "closed")}));
  auto lines = logs.find("ws bağlantı zaman aşımı");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, log::Level::Warn);
  EXPECT_TRUE(lines[0].fields.empty());
  EXPECT_EQ(logs.count("ws bağlanamadı"), 0u);

  // Stopped during the back-off wait: the task ends without another event.
  stop_ws(handle);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(state_texts(shell.events()).size(), 2u);
}

TEST(WsTask, StopWhileConnectingEmitsClosed) {
  FakeWs server;
  server.set_mode(FakeWs::Mode::Stall);
  FakeShell shell;
  WsHandle handle;
  start_ws(shell, handle, inputs(server.url("/")), fast());
  ASSERT_TRUE(wait_states(shell, {st(0, "connecting")}));
  while (server.tcp_accepts() == 0) std::this_thread::sleep_for(1ms);
  stop_ws(handle);
  ASSERT_TRUE(wait_states(shell, {st(0, "connecting"), st(0, "closed")}));
}

TEST(WsTask, RefusedHandshakeIsLoggedAndRetried) {
  FakeWs server;
  server.set_mode(FakeWs::Mode::Refuse);
  FakeShell shell;
  log::Capture logs;
  WsHandle handle;
  start_ws(shell, handle, inputs(server.url("/")), fast());
  ASSERT_TRUE(wait_states(shell, {st(1, "closed"), st(1, "reconnecting"), st(2, "closed")}));
  stop_ws(handle);
  auto lines = logs.find("ws bağlanamadı");
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0].level, log::Level::Warn);
  EXPECT_NE(lines[0].field("error"), nullptr);
}

TEST(WsTask, PingsFollowTheOpenNotTheMessages) {
  FakeWs server;
  FakeShell shell;
  WsHandle handle;
  WsTimings t = fast();
  t.ping_interval = 150ms;
  start_ws(shell, handle, inputs(server.url("/")), t);
  ASSERT_TRUE(server.wait_until([](auto& c) { return c.size() == 1; }));
  // Messages keep arriving while the pings are due.
  std::atomic<bool> chatting = true;
  std::thread chatter([&] {
    while (chatting) {
      server.send_text(R"({"event":"system"})");
      std::this_thread::sleep_for(15ms);
    }
  });
  // A ping timer that each message restarted would never fire here: the count tells, not the
  // spacing, which a loaded machine stretches. No ping comes before its interval has passed.
  bool three = server.wait_until([](auto& c) { return c[0].texts.size() >= 3; }, 30s);
  chatting = false;
  chatter.join();
  ASSERT_TRUE(three);
  auto c = server.connections()[0];
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(c.texts[k], R"({"event":"ping"})");
    EXPECT_GE(c.text_times[k] - c.opened, t.ping_interval * (k + 1) - 5ms) << k;
  }
  stop_ws(handle);
}

TEST(WsTask, AnswersServerPingWithSamePayload) {
  FakeWs server;
  FakeShell shell;
  WsHandle handle;
  start_ws(shell, handle, inputs(server.url("/")), fast());
  ASSERT_TRUE(wait_states(shell, {st(0, "open")}));
  ASSERT_TRUE(server.wait_until([](auto& c) { return c.size() == 1; }));
  server.send_ping("are-you-there");
  ASSERT_TRUE(server.wait_until([](auto& c) { return !c[0].pongs.empty(); }));
  EXPECT_EQ(server.connections()[0].pongs[0], "are-you-there");
  stop_ws(handle);
}

// Stops the stream as the task logs an unknown member of a message: a lock, sign-out or new
// login that lands while the task is in the middle of a message.
class StopOnUnknownMember : public log::Sink {
 public:
  explicit StopOnUnknownMember(WsHandle& handle) : handle_(handle) {}
  void write(const log::Record& record) noexcept override {
    if (record.message == "ws bilinmeyen akış") stop_ws(handle_);
  }

 private:
  WsHandle& handle_;
};

// A lock, sign-out or new login while the stream is open: a close frame without a code, "closed"
// with attempt 0 and no reconnect; and once the stream is told to stop, nothing more of it
// reaches the pages, neither the rest of the message at hand nor what follows it.
TEST(WsTask, StopWhileOpenSendsCloseFrameAndNothingMore) {
  FakeWs server;
  FakeShell shell;
  WsHandle handle;
  start_ws(shell, handle, inputs(server.url("/")), fast());
  ASSERT_TRUE(wait_states(shell, {st(0, "open")}));
  log::SinkRegistration stopper(std::make_shared<StopOnUnknownMember>(handle));
  server.send_text(R"({"balances":[{"currency":"btc","balance":"1"}]})");
  server.send_text(R"({"aaa":1,"balances":[{"currency":"btc","balance":"9"}],"private.U1.inbox":{"id":7}})");
  server.send_text(R"({"deposit_address":{"address":"x"}})");
  ASSERT_TRUE(wait_states(shell, {st(0, "open"), st(0, "closed")}));
  ASSERT_TRUE(server.wait_until([](auto& c) { return c.size() == 1 && c[0].ended; }));
  EXPECT_TRUE(server.connections()[0].close_received);
  EXPECT_FALSE(server.connections()[0].close_code.has_value());
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(server.connections().size(), 1u);
  EXPECT_EQ(state_texts(shell.events()).size(), 3u);
  std::vector<std::string> content;
  for (const auto& e : shell.events()) {
    if (e.event != "ws:state") content.push_back(e.event + " " + e.text);
  }
  EXPECT_EQ(content, std::vector<std::string>{R"(ws:balances [{"balance":"1","currency":"btc"}])"});
}

TEST(WsTask, NewStartStopsThePreviousTask) {
  FakeWs server;
  FakeShell shell;
  WsHandle handle;
  start_ws(shell, handle, inputs(server.url("/one")), fast());
  ASSERT_TRUE(wait_states(shell, {st(0, "open")}));
  start_ws(shell, handle, inputs(server.url("/two")), fast());
  ASSERT_TRUE(server.wait_until([](auto& c) { return c.size() == 2 && c[0].ended; }));
  ASSERT_TRUE(shell.wait_for_events([](auto& ev) {
    return std::count_if(ev.begin(), ev.end(), [](auto& e) { return e.text == R"({"attempt":0,"state":"open"})"; }) == 2;
  }));
  EXPECT_TRUE(server.connections()[0].close_received);
  EXPECT_FALSE(server.connections()[1].ended);

  // Dropping the stored sending end without firing it stops the task as well.
  {
    std::lock_guard lock(handle.mutex);
    handle.stop.reset();
  }
  ASSERT_TRUE(server.wait_until([](auto& c) { return c[1].ended; }));
  EXPECT_TRUE(server.connections()[1].close_received);
}

TEST(WsTask, LostConnectionReadErrorAndDrop) {
  FakeWs server;
  FakeShell shell;
  WsHandle handle;
  start_ws(shell, handle, inputs(server.url("/")), fast());
  ASSERT_TRUE(wait_states(shell, {st(0, "open")}));
  server.drop_newest();
  ASSERT_TRUE(wait_states(shell, {st(0, "open"), st(1, "closed"), st(1, "reconnecting"), st(0, "open")}));
  stop_ws(handle);
}

TEST(WsTask, UnusableUrlEndsTheTask) {
  for (const char* url : {"http://127.0.0.1:1/", "not a url", "ws://"}) {
    FakeShell shell;
    log::Capture logs;
    WsHandle handle;
    start_ws(shell, handle, inputs(url), fast());
    for (int i = 0; i < 500 && logs.count("ws url") == 0; ++i) std::this_thread::sleep_for(5ms);
    ASSERT_EQ(logs.count("ws url"), 1u) << url;
    auto line = logs.find("ws url")[0];
    EXPECT_EQ(line.level, log::Level::Error);
    EXPECT_NE(line.field("error"), nullptr);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(state_texts(shell.events()), std::vector<std::string>{st(0, "connecting")}) << url;
  }
}

TEST(WsTask, TlsToAPlainEndpointFailsToConnect) {
  FakeWs server;
  FakeShell shell;
  log::Capture logs;
  WsHandle handle;
  start_ws(shell, handle, inputs("wss://127.0.0.1:" + std::to_string(server.port()) + "/"), tls_fast());
  ASSERT_TRUE(wait_states(shell, {st(1, "closed")}, kTlsWait));
  stop_ws(handle);
  EXPECT_GE(logs.count("ws bağlanamadı"), 1u);
  EXPECT_TRUE(server.connections().empty());
}

// A TLS endpoint on 127.0.0.1 with a self-signed certificate for "localhost": no public root
// vouches for it. It records the server name the client asked for.
class SelfSignedTls {
 public:
  SelfSignedTls() : ctx_(boost::asio::ssl::context::tls_server), acceptor_(io_, {boost::asio::ip::make_address("127.0.0.1"), 0}) {
    ctx_.use_certificate_chain(boost::asio::buffer(std::string_view(kCert)));
    ctx_.use_private_key(boost::asio::buffer(std::string_view(kKey)), boost::asio::ssl::context::pem);
    SSL_CTX_set_tlsext_servername_callback(ctx_.native_handle(), &SelfSignedTls::on_server_name_cb);
    SSL_CTX_set_tlsext_servername_arg(ctx_.native_handle(), this);
    thread_ = std::thread([this] {
      boost::asio::ip::tcp::socket socket(io_);
      boost::system::error_code ec;
      acceptor_.accept(socket, ec);
      if (ec) return;
      boost::asio::ssl::stream<boost::asio::ip::tcp::socket> tls(std::move(socket), ctx_);
      tls.handshake(boost::asio::ssl::stream_base::server, ec);
    });
  }
  ~SelfSignedTls() {
    boost::system::error_code ec;
    acceptor_.close(ec);
    thread_.join();
  }
  std::uint16_t port() const { return acceptor_.local_endpoint().port(); }
  std::string server_name() {
    std::lock_guard lock(mutex_);
    return server_name_;
  }

 private:
  static int on_server_name_cb(SSL* ssl, int*, void* arg) {
    auto* self = static_cast<SelfSignedTls*>(arg);
    const char* name = SSL_get_servername(ssl, TLSEXT_NAMETYPE_host_name);
    std::lock_guard lock(self->mutex_);
    self->server_name_ = name ? name : "";
    return SSL_TLSEXT_ERR_OK;
  }

  static constexpr const char* kCert = R"(-----BEGIN CERTIFICATE-----
MIIBlTCCATugAwIBAgIUAoBAGO2Sq9bmAzCPVuon+0kVfQgwCgYIKoZIzj0EAwIw
FDESMBAGA1UEAwwJbG9jYWxob3N0MCAXDTI2MTIxNTIwNDAzMloYDzIxMjYxMTIx
MjA0MDMyWjAUMRIwEAYDVQQDDAlsb2NhbGhvc3QwWTATBgcqhkjOPQIBBggqhkjO
PQMBBwNCAAQXBGSgynp6P6+q4fY7/EnZKtOlYOKCD9qj2Hk+6bT91S+2u1dgMaCG
vPspdpACTvnHTPpPHRP0U167TwUjrDVxo2kwZzAdBgNVHQ4EFgQUnjemgSFN+SG3
lpXPhwyUwhXmcjcwHwYDVR0jBBgwFoAUnjemgSFN+SG3lpXPhwyUwhXmcjcwDwYD
VR0TAQH/BAUwAwEB/zAUBgNVHREEDTALgglsb2NhbGhvc3QwCgYIKoZIzj0EAwID
SAAwRQIgZCnrQyagfq5UdKz3+FlvzDg27sBs5LmRlRD9Z+PDl4ACIQDmrzL9m6aq
RzjGsAZHoPNl8JYsEHk34Lyf6+BIr+e/mw==
-----END CERTIFICATE-----)";
  static constexpr const char* kKey = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgdDE9NJf0GV+JK1+Y
FT6rIxHWdsuVc94VnxALIvSz2wGhRANCAAQXBGSgynp6P6+q4fY7/EnZKtOlYOKC
D9qj2Hk+6bT91S+2u1dgMaCGvPspdpACTvnHTPpPHRP0U167TwUjrDVx
-----END PRIVATE KEY-----)";

  boost::asio::io_context io_;
  boost::asio::ssl::context ctx_;
  boost::asio::ip::tcp::acceptor acceptor_;
  std::thread thread_;
  std::mutex mutex_;
  std::string server_name_;
};

TEST(WsTask, TlsSendsTheServerNameAndRefusesAnUntrustedCertificate) {
  SelfSignedTls server;
  FakeShell shell;
  log::Capture logs;
  WsHandle handle;
  WsTimings t = tls_fast();
  t.first_delay = 5s;
  start_ws(shell, handle, inputs("wss://localhost:" + std::to_string(server.port()) + "/"), t);
  ASSERT_TRUE(wait_states(shell, {st(1, "closed")}, kTlsWait));
  stop_ws(handle);
  auto lines = logs.find("ws bağlanamadı");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].field("error")->find("certificate verify failed"), std::string::npos) << *lines[0].field("error");
  EXPECT_EQ(server.server_name(), "localhost");
  EXPECT_EQ(state_texts(shell.events()), (std::vector<std::string>{st(0, "connecting"), st(1, "closed")}));
}

}  // namespace
}  // namespace vorlo::ws
