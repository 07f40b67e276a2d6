// Password login, the private stream, device registration, lock, PIN login and logout against
// the fake backend over HTTP and WebSocket, as the page sees them.

#include <gtest/gtest.h>

#include <boost/asio/buffer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>

#include "auth_fixture.hpp"

namespace vorlo::session {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;

// Adds the server end of the private stream and story(), which reduces the shell's events to
// strings, so that one comparison checks both their content and their order.
class AuthFlowTest : public AuthTest {
 protected:
  AuthFlowTest() {
    // The private stream: records the upgrade, sends one balance message and reads until closed.
    backend.takeover("GET", "/api/v2/ranger/private/",
                     [this](beast::tcp_stream stream, FakeBackend::Request request) -> asio::awaitable<void> {
                       {
                         // The backend runs this handler while the test thread may read
                         // upgrades(). The block ends before the first co_await, so the mutex is
                         // not held while the coroutine is suspended.
                         std::lock_guard lock(mutex_);
                         upgrades_.push_back({std::string(request.target()),
                                              std::string(request[beast::http::field::cookie]),
                                              std::string(request[beast::http::field::user_agent])});
                       }
                       try {
                         beast::websocket::stream<beast::tcp_stream> ws(std::move(stream));
                         // Removes any deadline on the TCP stream, so a quiet client is not cut
                         // off while the test goes on.
                         beast::get_lowest_layer(ws).expires_never();
                         co_await ws.async_accept(request, asio::use_awaitable);
                         const std::string balance = R"({"balances":{"btc":["1.5","0"]}})";
                         co_await ws.async_write(asio::buffer(balance), asio::use_awaitable);
                         beast::flat_buffer buffer;
                         // Leaves only by exception: when the client closes or the connection
                         // breaks, async_read throws, and the catch below lets the coroutine end
                         // normally.
                         for (;;) {
                           co_await ws.async_read(buffer, asio::use_awaitable);
                           buffer.clear();
                         }
                       } catch (const std::exception&) {
                       }
                     });
  }

  struct Upgrade {
    std::string target;
    std::string cookie;
    std::string user_agent;
  };
  // Returns a copy, so the test can inspect it without holding the mutex.
  std::vector<Upgrade> upgrades() {
    std::lock_guard lock(mutex_);
    return upgrades_;
  }

  // Session, lock and stream events in order, with the session snapshots' status.
  std::vector<std::string> story() const {
    std::vector<std::string> out;
    for (auto& e : shell.events()) {
      if (e.event == "session:changed") {
        // A locked session with a stored device becomes "session:changed locked device"; without
        // one the suffix is absent.
        out.push_back("session:changed " + e.payload["status"].get<std::string>() +
                      (e.payload["deviceRegistered"].get<bool>() ? " device" : ""));
      } else if (e.event == "ws:balances" || e.event == "lock:locked" || e.event == "session:lost") {
        out.push_back(e.event);
      }
    }
    return out;
  }

  std::mutex mutex_;
  std::vector<Upgrade> upgrades_;
};

TEST_F(AuthFlowTest, LoginStreamDeviceLockPinLoginLogout) {
  route_login();
  route_login(Json{{"uid", "ID123ABC"}, {"email", "alice@example.com"}, {"state", "active"}, {"csrf_token", "csrf-2"}},
              "/barong/identity/sessions/device");
  route_devices();
  backend.route("DELETE", "/api/v2/barong/identity/sessions", Reply::empty(204));

  auto login = call("auth_login", Json{{"email", "alice@example.com"}, {"password", "pw"}});
  ASSERT_TRUE(login.ok) << login.text;
  // The stream opens in the background after login has answered. Waiting here also fixes the order
  // for story(): the first balance comes before the registration's event.
  ASSERT_TRUE(shell.wait_for_events([](auto& events) {
    return std::any_of(events.begin(), events.end(), [](auto& e) { return e.event == "ws:balances"; });
  }));
  auto balances = shell.events_named("ws:balances");
  ASSERT_EQ(balances.size(), 1u);
  // The payload is what stood under "balances" in the message, without that outer key, and the
  // amounts stay strings.
  EXPECT_EQ(balances[0].payload, (Json{{"btc", {"1.5", "0"}}}));
  auto up = upgrades();
  ASSERT_EQ(up.size(), 1u);
  // The uid of the login answer becomes part of the inbox stream's name.
  EXPECT_EQ(up[0].target,
            "/api/v2/ranger/private/?stream=balances&stream=deposit_address&stream=private.ID123ABC.inbox");
  // The login answer set three cookies; theme and lang must not reach the upgrade request.
  EXPECT_EQ(up[0].cookie, "_barong_session=s3cr3t");
  EXPECT_EQ(up[0].user_agent, "VorloWallet-Desktop (Linux)");

  auto reg = call("auth_device_register", Json{{"pin", "1234"}});
  ASSERT_TRUE(reg.ok) << reg.text;
  EXPECT_EQ(reg.value, (Json{{"deviceUid", "DEV7"}}));

  ASSERT_TRUE(call("session_lock").ok);
  EXPECT_EQ(session_status(*session), SessionStatus::Locked);

  auto pin = call("auth_device_login", Json{{"pin", "1234"}});
  ASSERT_TRUE(pin.ok) << pin.text;
  // The uid and token come from the earlier registration answer; the page passed only the PIN.
  EXPECT_EQ(body_of(sent("/barong/identity/sessions/device").at(0)),
            (Json{{"device_token", "tok7"}, {"device_uid", "DEV7"}, {"pin", "1234"}}));
  // The PIN login's session opens a second stream, with the same cookie of the new jar.
  ASSERT_TRUE(shell.wait_for_events([](auto& events) {
    // Events were not cleared, so the first login's balance still counts and the second stream
    // brings the total to 2.
    return std::count_if(events.begin(), events.end(), [](auto& e) { return e.event == "ws:balances"; }) == 2;
  }));

  ASSERT_TRUE(call("auth_logout").ok);
  EXPECT_EQ(session_status(*session), SessionStatus::None);
  // Logout ends the session but keeps the registration, which is why the last event below reads
  // "none device".
  EXPECT_TRUE(vault->load().has_value());

  // One login gives a session change and then a balance, the registration gives one change, and
  // the lock gives lock:locked before its snapshot. No session:lost may appear, since the streams
  // were closed on purpose.
  EXPECT_EQ(story(), (std::vector<std::string>{"session:changed active", "ws:balances",
                                               "session:changed active device", "lock:locked",
                                               "session:changed locked device", "session:changed active device",
                                               "ws:balances", "session:changed none device"}));
  EXPECT_EQ(upgrades().size(), 2u);
}

}  // namespace
}  // namespace vorlo::session
