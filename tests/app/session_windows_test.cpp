// What the windows show of a signed-in user ends with the session: the compact receive window
// closes, the tray popover forgets the balances and the application's copy leaves the clipboard
// when the session ends, locks or changes user, and an answer that comes late never opens the
// window for a session that is over.

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <thread>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include "app/app.hpp"
#include "command.hpp"
#include "compact/compact.hpp"
#include "fake_backend.hpp"
#include "fake_shell.hpp"
#include "fake_vault.hpp"
#include "session/session.hpp"
#include "temp_home.hpp"
#include "tray/tray.hpp"

namespace vorlo::app {
namespace {

using testing::FakeBackend;
using testing::ReceivedRequest;
using testing::Reply;

Json compact_args(const std::string& address) {
  return {{"currency", "usdt.trc20"}, {"ticker", "USDT"}, {"network", "TRC-20"}, {"address", address}};
}
const std::string kAliceAddress = "TAlice0123456789abcdefABCDEF";
const std::string kBobAddress = "TBob0123456789abcdefABCDEFgh";
const std::string kAliceSecret = "JBSWY3DPEHPK3PXPALICESECRET2345";
const Json kBalances = {{"total", 1234.5}, {"code", "USD"}, {"partial", false}, {"unknown", false},
                        {"assets", Json::array()}, {"at", 1}};

struct SessionWindows : ::testing::Test {
  SessionWindows() {
    home.set("no_proxy", "127.0.0.1,localhost");
    home.set("NO_PROXY", "127.0.0.1,localhost");
    // Alice or Bob, after the e-mail address of the login.
    backend.route("POST", "/api/v2/barong/identity/sessions", [](const ReceivedRequest& r) {
      const Json body = Json::parse(r.body, nullptr, false);
      const bool bob = body.is_object() && body.value("email", "") == "bob@example.com";
      Json user = {{"uid", bob ? "ID456DEF" : "ID123ABC"}, {"email", bob ? "bob@example.com" : "alice@example.com"},
                   {"state", "active"}, {"csrf_token", "csrf-1"}};
      return Reply::json(200, user).header("Set-Cookie", "_barong_session=s3cr3t; Path=/; HttpOnly");
    });
    backend.route("DELETE", "/api/v2/barong/identity/sessions", Reply::empty(200));
    backend.route("GET", "/api/v2/peatio/account/balances", Reply::json(401, {{"errors", {"authz.invalid_session"}}}));

    auto created = net::NetState::create(backend.base_url());
    EXPECT_TRUE(created.ok());
    session = std::make_shared<session::Session>(shell, std::move(created).value(), std::make_shared<testing::FakeVault>(),
                                                 std::make_shared<ws::WsHandle>());
    follow_session(shell, *session);
    state->session = session;
    state->lock = std::make_shared<lock::LockState>();
    state->conn = std::make_shared<conn::ConnectivityState>();
    shell.state().manage(state);
    shell.state().manage(std::make_shared<tray::TrayState>());
    shell.state().manage(std::make_shared<compact::CompactState>());
    shell.add_window("main");
  }
  ~SessionWindows() override {
    session::stop_ws(*session);
    backend.stop();
  }

  testing::CallResult call(const std::string& command, Json args = Json::object(), const std::string& window = "main") {
    return testing::call_command(shell, command, std::move(args), window);
  }
  void sign_in(const std::string& email) {
    auto r = call("auth_login", {{"email", email}, {"password", "pw"}});
    ASSERT_TRUE(r.ok) << r.text;
  }
  // Alice signed in, her deposit address in the compact window and her balances in the popover.
  void show_alice() {
    sign_in("alice@example.com");
    auto opened = call("receive_compact_open", {{"args", compact_args(kAliceAddress)}});
    ASSERT_TRUE(opened.ok) << opened.text;
    ASSERT_TRUE(call("tray_set_snapshot", {{"snapshot", kBalances}}).ok);
    if (auto popover = shell.fake_window("tray")) {
      (void)popover->show();
    } else {
      tray::open_tray_popover(shell);
    }
    ASSERT_TRUE(compact_window());
    ASSERT_EQ(call("tray_get_snapshot", Json::object(), "tray").value, kBalances);
    ASSERT_TRUE(popover_visible());
    // Her two-factor secret, copied to be cleared after a minute.
    ASSERT_TRUE(call("clipboard_copy", {{"text", kAliceSecret}, {"clearAfterS", 60}}).ok);
    ASSERT_EQ(clipboard_text(), kAliceSecret);
  }
  std::optional<std::string> clipboard_text() {
    std::lock_guard lock(shell.fake_clipboard().mutex);
    return shell.fake_clipboard().text;
  }
  std::shared_ptr<testing::FakeWindow> compact_window() { return shell.fake_window("receive-compact"); }
  bool popover_visible() {
    auto popover = shell.fake_window("tray");
    return popover && popover->is_visible().value();
  }
  void run_lock(std::string reason) {
    boost::asio::co_spawn(shell.runtime().executor(), session::lock_session(*session, std::move(reason)),
                          boost::asio::use_future)
        .get();
  }

  testing::TempHome home;
  FakeBackend backend;
  testing::FakeShell shell;
  std::shared_ptr<session::Session> session;
  std::shared_ptr<AppState> state = std::make_shared<AppState>();
};

TEST_F(SessionWindows, EveryEndOfTheSessionClosesTheCompactWindowAndEmptiesThePopover) {
  struct Ending {
    const char* name;
    std::function<void(SessionWindows&)> end;
    bool signed_out;  // nobody is signed in afterwards
  } endings[] = {
      {"sign-out", [](SessionWindows& t) { ASSERT_TRUE(t.call("auth_logout", {{"reason", "user"}}).ok); }, true},
      {"lock", [](SessionWindows& t) { ASSERT_TRUE(t.call("session_lock", {{"reason", "manual"}}).ok); }, true},
      {"lock from the popover", [](SessionWindows& t) { ASSERT_TRUE(t.call("session_lock", {}, "tray").ok); }, true},
      {"idle lock", [](SessionWindows& t) { t.run_lock("idle"); }, true},
      {"sleep lock", [](SessionWindows& t) { t.run_lock("sleep"); }, true},
      {"401 that ends the session",
       [](SessionWindows& t) {
         auto r = t.call("api_call", {{"req", {{"method", "GET"}, {"path", "/peatio/account/balances"}}}});
         ASSERT_EQ(r.value["status"], 401) << r.text;
         ASSERT_EQ(t.shell.events_named("session:lost").size(), 1u);
       },
       true},
      {"another user signs in", [](SessionWindows& t) { t.sign_in("bob@example.com"); }, false},
  };
  for (const auto& ending : endings) {
    SCOPED_TRACE(ending.name);
    show_alice();
    if (HasFatalFailure()) return;
    shell.clear_events();
    ending.end(*this);
    EXPECT_FALSE(compact_window());
    EXPECT_EQ(call("tray_get_snapshot", Json::object(), "tray").text, "null");
    EXPECT_FALSE(popover_visible());
    EXPECT_FALSE(shell.events_named("tray:snapshot").empty());
    EXPECT_EQ(clipboard_text(), std::nullopt);
    if (!ending.signed_out) continue;
    // What the page sent before it heard of the end arrives late and opens or stores nothing.
    auto late = call("receive_compact_open", {{"args", compact_args(kAliceAddress)}});
    EXPECT_EQ(late.value["message"], "compact window: no session") << late.text;
    EXPECT_FALSE(compact_window());
    EXPECT_EQ(call("tray_set_snapshot", {{"snapshot", kBalances}}).value["message"], "snapshot: no session");
    EXPECT_EQ(call("tray_get_snapshot", Json::object(), "tray").text, "null");
  }
}

// Only the application's own copy goes: text another program put on the clipboard since stays.
TEST_F(SessionWindows, TheEndOfTheSessionLeavesAnotherProgramsClipboardText) {
  show_alice();
  if (HasFatalFailure()) return;
  {
    std::lock_guard lock(shell.fake_clipboard().mutex);
    shell.fake_clipboard().text = "copied in another program";
  }
  ASSERT_TRUE(call("session_lock", {{"reason", "manual"}}).ok);
  EXPECT_EQ(clipboard_text(), "copied in another program");
}

// Alice signs out and Bob signs in: nothing of Alice's is on show, and Bob's window is his own.
TEST_F(SessionWindows, TheNextUserNeverSeesTheAddressOfTheLastOne) {
  show_alice();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(call("auth_logout", {{"reason", "user"}}).ok);
  sign_in("bob@example.com");
  EXPECT_FALSE(compact_window());
  EXPECT_EQ(call("tray_get_snapshot", Json::object(), "tray").text, "null");

  ASSERT_TRUE(call("receive_compact_open", {{"args", compact_args(kBobAddress)}}).ok);
  auto window = compact_window();
  ASSERT_TRUE(window);
  EXPECT_NE(window->options().init_script.find(kBobAddress), std::string::npos);
  EXPECT_EQ(window->options().init_script.find(kAliceAddress), std::string::npos);
}

// An open that was asked for while Alice was signed in and waits for the old window to go: the
// sign-out in between leaves it without a window.
TEST_F(SessionWindows, AnOpenUnderWayWhenTheSessionEndsOpensNothing) {
  sign_in("alice@example.com");
  auto stuck = shell.add_window("receive-compact");
  stuck->fail_with("busy");
  auto open = std::async(std::launch::async,
                         [this] { return call("receive_compact_open", {{"args", compact_args(kAliceAddress)}}); });
  while (stuck->operations().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(call("auth_logout", {{"reason", "user"}}).ok);
  stuck->fail_with(std::nullopt);
  (void)stuck->destroy();
  auto r = open.get();
  EXPECT_EQ(r.value["message"], "compact window: no session") << r.text;
  EXPECT_FALSE(compact_window());
}

}  // namespace
}  // namespace vorlo::app
