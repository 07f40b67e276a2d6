/*
 * Checks what locking and logging out do to the server session, against a fake backend on the
 * loopback interface. Both send a DELETE with the old cookie and CSRF token, then leave the client
 * with neither, so a later lock or logout has nothing left to delete. The DELETE is best effort:
 * an error status or a time-out is logged and the lock still completes. Tests sign in first, then
 * act through a shell command or by running lock_session directly.
 */
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include "app/app.hpp"
#include "command.hpp"
#include "fake_backend.hpp"
#include "fake_shell.hpp"
#include "fake_vault.hpp"
#include "log/log.hpp"
#include "session/session.hpp"
#include "temp_home.hpp"

namespace vorlo::session {
namespace {

using namespace std::chrono_literals;
using testing::call_command;
using testing::FakeBackend;
using testing::Json;
using testing::Reply;

constexpr const char* kSessions = "/api/v2/barong/identity/sessions";

// A session over a gateway that points at a fresh fake backend, signed in with a session
// cookie in the jar and a CSRF token.
class LockLogout : public ::testing::Test {
 protected:
  // The proxy exceptions are set, in both spellings, before the client is created, so that a proxy
  // configured on the test machine does not get between it and the loopback backend.
  LockLogout() {
    home_.set("no_proxy", "127.0.0.1,localhost");
    home_.set("NO_PROXY", "127.0.0.1,localhost");
    auto created = net::NetState::create(backend_.base_url());
    // EXPECT, because GoogleTest's ASSERT macros cannot be used in a constructor.
    EXPECT_TRUE(created.ok());
    net_ = std::move(created).value();
    session_ = std::make_shared<Session>(shell_, net_, vault_, std::make_shared<ws::WsHandle>());
    auto state = std::make_shared<app::AppState>();
    state->session = session_;
    state->lock = std::make_shared<lock::LockState>();
    shell_.state().manage(state);
  }

  // The cookie gets into the jar through a real login reply, while token, status and user are set
  // by hand, so no session:changed event comes from establishing the session. Pass nullopt for a
  // session that has a cookie but no token. Requests are cleared last, so tests count only what
  // they cause themselves.
  void sign_in(std::optional<std::string> token) {
    backend_.route("POST", kSessions,
                   Reply::json(200, {{"uid", "U1"}}).header("Set-Cookie", "_barong_session=abc; Path=/; HttpOnly"));
    auto login = run(net::login_request(net_, "/barong/identity/sessions", Json::object(), 15000));
    ASSERT_TRUE(login.ok());
    ASSERT_TRUE(net_->session_cookies().has_value());
    if (token) net_->set_csrf_token(*token);
    std::lock_guard lock(session_->mutex);
    session_->status = SessionStatus::Active;
    session_->user = UserProfile{"U1", "u1@example.com", "active", 1, false, "member"};
    backend_.clear_requests();
  }

  // Blocks until the task ends and rethrows its exception from get(). Call it from the test thread
  // only: on the thread that runs the io context it would wait for itself.
  template <class T>
  T run(shell::Task<T> task) {
    return boost::asio::co_spawn(shell_.runtime().io(), std::move(task), boost::asio::use_future).get();
  }

  std::vector<testing::ReceivedRequest> deletes() {
    std::vector<testing::ReceivedRequest> out;
    for (auto& r : backend_.requests()) {
      if (r.method == "DELETE") out.push_back(r);
    }
    return out;
  }

  testing::TempHome home_;
  FakeBackend backend_;
  testing::FakeShell shell_;
  std::shared_ptr<testing::FakeVault> vault_ = std::make_shared<testing::FakeVault>();
  std::shared_ptr<net::NetState> net_;
  std::shared_ptr<Session> session_;
};

TEST_F(LockLogout, LockDeletesTheServerSessionOnceThenLogoutSendsNothing) {
  sign_in("csrf-1");
  backend_.route("DELETE", kSessions, Reply::empty(200));
  auto r = call_command(shell_, "session_lock", Json::object(), "main");
  ASSERT_TRUE(r.ok);

  auto sent = deletes();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].path, kSessions);
  // Token and cookie must be read from the old client before it is replaced; the checks further
  // down find both gone.
  EXPECT_EQ(sent[0].header("X-CSRF-Token"), "csrf-1");
  ASSERT_TRUE(sent[0].header("Cookie").has_value());
  EXPECT_NE(sent[0].header("Cookie")->find("_barong_session=abc"), std::string::npos);
  EXPECT_TRUE(sent[0].body.empty());
  // A new client: no token, no cookies.
  EXPECT_FALSE(net_->csrf_token().has_value());
  EXPECT_FALSE(net_->session_cookies().has_value());
  EXPECT_EQ(session_status(*session_), SessionStatus::Locked);

  // The token went with the old client: neither a second lock nor the logout sends DELETE.
  shell_.clear_events();
  ASSERT_TRUE(call_command(shell_, "session_lock", Json::object(), "main").ok);
  EXPECT_TRUE(shell_.events().empty());
  // Logging out of a locked session still announces the change to none, though no request is sent.
  r = call_command(shell_, "auth_logout", Json::object(), "main");
  ASSERT_TRUE(r.ok);
  EXPECT_TRUE(deletes().size() == 1u);
  auto events = shell_.events_named("session:changed");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].text, R"({"status":"none","deviceRegistered":false,"bioUnlock":false})");
}

TEST_F(LockLogout, NoTokenNoRequest) {
  sign_in(std::nullopt);
  backend_.route("DELETE", kSessions, Reply::empty(200));
  // The token decides: the cookie is in the jar, as sign_in has checked, and still nothing is
  // sent.
  run(lock_session(*session_, "idle"));
  EXPECT_TRUE(backend_.requests().empty());
  // The jar is replaced all the same.
  EXPECT_FALSE(net_->session_cookies().has_value());
  EXPECT_EQ(shell_.events_named("lock:locked")[0].text, R"({"reason":"idle"})");
}

TEST_F(LockLogout, LogoutDeletesAndForgetsTheUser) {
  sign_in("csrf-2");
  // The registered device outlives the logout, so the event below says deviceRegistered true, but
  // it no longer carries a uid or email.
  vault_->put({"DEV1", "tok", std::nullopt});
  backend_.route("DELETE", kSessions, Reply::empty(204));
  ASSERT_TRUE(call_command(shell_, "auth_logout", {{"reason", "settings"}}, "main").ok);
  ASSERT_EQ(deletes().size(), 1u);
  EXPECT_EQ(deletes()[0].header("X-CSRF-Token"), "csrf-2");
  EXPECT_FALSE(net_->csrf_token().has_value());
  auto events = shell_.events_named("session:changed");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].text, R"({"status":"none","deviceRegistered":true,"bioUnlock":false})");
  EXPECT_TRUE(shell_.events_named("lock:locked").empty());
}

TEST_F(LockLogout, FailedDeletionIsLoggedAtDebugAndTheLockCompletes) {
  sign_in("csrf-3");
  backend_.route("DELETE", kSessions, Reply::json(500, {{"errors", {"server.internal_error"}}}));
  log::Capture logs;
  run(lock_session(*session_, "manual"));
  auto lines = logs.find("DELETE sessions (en iyi çaba)");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, log::Level::Debug);
  EXPECT_EQ(lines[0].target, "vorlo_wallet_desktop_lib::session");
  // Built from the HTTP status and the error codes in the reply body.
  EXPECT_EQ(*lines[0].field("error"), "Http 500 [server.internal_error]");
  EXPECT_EQ(session_status(*session_), SessionStatus::Locked);
  EXPECT_EQ(shell_.events_named("lock:locked").size(), 1u);
}

TEST_F(LockLogout, UnresponsiveBackendHoldsTheLockAboutThreeSeconds) {
  sign_in("csrf-4");
  backend_.route("DELETE", kSessions, Reply::stall());
  log::Capture logs;
  // The lower bound shows that the lock waits for the DELETE instead of leaving it to the
  // background.
  const auto started = std::chrono::steady_clock::now();
  run(lock_session(*session_, "sleep"));
  const auto took = std::chrono::steady_clock::now() - started;
  // The DELETE's own 3 s time-out, not the default 10 s, with room for a loaded machine.
  EXPECT_GE(took, 2900ms);
  EXPECT_LT(took, 9s);
  EXPECT_EQ(session_status(*session_), SessionStatus::Locked);
  auto lines = logs.find("DELETE sessions (en iyi çaba)");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(*lines[0].field("error"), "Timeout");
}

}  // namespace
}  // namespace vorlo::session
