/*
 * Wires a session, its network state, vault, lock state and WebSocket handle together over fakes
 * and hands them to the shell as managed state, which is where commands find them. A test routes
 * the backend's answers first, seeds the session or vault if needed, then runs a command. Its
 * effects can be read from the call result, the shell's events, the requests the backend recorded
 * and the session itself, whose status and user are guarded by its mutex.
 */
#pragma once
// The application's session state against a local fake backend, driven through the command
// table as the page drives it.

#include <gtest/gtest.h>

#include "app/app.hpp"
#include "command.hpp"
#include "fake_backend.hpp"
#include "fake_clocks.hpp"
#include "fake_shell.hpp"
#include "fake_vault.hpp"
#include "net/net.hpp"
#include "session/session.hpp"
#include "temp_home.hpp"
#include "users.hpp"

namespace vorlo::session {

using testing::FakeBackend;
using testing::ReceivedRequest;
using testing::Reply;

class AuthTest : public ::testing::Test {
 protected:
  AuthTest() {
    // Both spellings, because programs differ in which one they read, and set before the network
    // state exists, so that a proxy in the environment cannot take the loopback requests.
    home.set("no_proxy", "127.0.0.1,localhost");
    home.set("NO_PROXY", "127.0.0.1,localhost");
    auto created = net::NetState::create(backend.base_url());
    // EXPECT, since gtest's fatal ASSERT form cannot be used in a constructor.
    EXPECT_TRUE(created.ok());
    net = std::move(created).value();
    session = std::make_shared<Session>(shell, net, vault, std::make_shared<ws::WsHandle>());
    state->session = session;
    state->lock = std::make_shared<lock::LockState>(clocks);
    state->conn = std::make_shared<conn::ConnectivityState>();
    // The shell shares this pointer, so a test may still replace state->session later and commands
    // will use the new one.
    shell.state().manage(state);
  }
  // Runs while the members are still alive: the stream client stops first, then the backend it
  // talks to.
  ~AuthTest() override {
    stop_ws(*session);
    backend.stop();
  }

  testing::CallResult call(const std::string& command, Json args = Json::object(), const std::string& window = "main") {
    return testing::call_command(shell, command, std::move(args), window);
  }
  testing::CallResult api(Json req, const std::string& window = "main") {
    return call("api_call", Json{{"req", std::move(req)}}, window);
  }

  void set(SessionStatus status, std::optional<UserProfile> user = alice()) {
    std::lock_guard lock(session->mutex);
    session->status = status;
    session->user = std::move(user);
  }
  std::optional<UserProfile> user() {
    std::lock_guard lock(session->mutex);
    return session->user;
  }

  std::vector<std::string> event_names() const {
    std::vector<std::string> out;
    for (auto& e : shell.events()) out.push_back(e.event);
    return out;
  }
  // The requests that reached the backend for this path below /api/v2.
  std::vector<ReceivedRequest> sent(const std::string& path) const {
    std::vector<ReceivedRequest> out;
    for (auto& r : backend.requests()) {
      // Compares the whole path, so "/barong/identity/sessions" does not pick up
      // "/barong/identity/sessions/device".
      if (r.path == "/api/v2" + path) out.push_back(r);
    }
    return out;
  }
  // Parses without exceptions: a body that is not JSON gives a discarded value, and the comparison
  // in the test fails instead.
  static Json body_of(const ReceivedRequest& r) { return Json::parse(r.body, nullptr, false); }

  // The login answer of alice, with a session cookie between two others.
  void route_login(Json user = Json{{"uid", "ID123ABC"}, {"email", "alice@example.com"}, {"state", "active"},
                                    {"level", 3}, {"otp", true}, {"role", "member"}, {"csrf_token", "csrf-1"}},
                   std::string path = "/barong/identity/sessions") {
    backend.route("POST", "/api/v2" + path,
                  Reply::json(200, user)
                      .header("Set-Cookie", "theme=dark; Path=/")
                      .header("Set-Cookie", "_barong_session=s3cr3t; Path=/; HttpOnly")
                      .header("Set-Cookie", "lang=en; Path=/"));
  }

  void route_devices(Json answer = Json{{"device_uid", "DEV7"}, {"device_token", "tok7"}}) {
    backend.route("POST", "/api/v2/barong/resource/devices", Reply::json(201, std::move(answer)));
  }

  testing::TempHome home;
  FakeBackend backend;
  testing::FakeShell shell;
  std::shared_ptr<testing::FakeClocks> clocks = std::make_shared<testing::FakeClocks>();
  std::shared_ptr<testing::FakeVault> vault = std::make_shared<testing::FakeVault>();
  std::shared_ptr<net::NetState> net;
  std::shared_ptr<Session> session;
  std::shared_ptr<app::AppState> state = std::make_shared<app::AppState>();
};

}  // namespace vorlo::session
