/*
 * Checks the session's state changes through what a window can see: the answer text of a command,
 * the events the shell records and the captured log lines. Tests put a status and user straight
 * into the session, run a command or session function, then compare the results. Nothing here logs
 * in over HTTP; the one real connection is a stream to a local fake server. Events are compared in
 * order and by exact count, so an added, dropped or reordered event fails a test. JSON is mostly
 * compared as text, which also fixes the member order.
 */
#include "session/session.hpp"

#include <gtest/gtest.h>

#include <future>

#include "app/app.hpp"
#include "command.hpp"
#include "fake_shell.hpp"
#include "fake_vault.hpp"
#include "fake_ws.hpp"
#include "log/log.hpp"
#include "users.hpp"

namespace vorlo::session {
namespace {

using namespace std::chrono_literals;
using testing::call_command;
using testing::FakeShell;
using testing::FakeVault;

// Blocks the test thread until the task has finished on the shell's runtime, for at most 10
// seconds. An exception that ends the task is dropped, so the caller must check the task's
// effects. A timeout returns from this helper alone; the calling test goes on.
void run(FakeShell& shell, shell::Task<void> task) {
  std::promise<void> done;
  auto f = done.get_future();
  boost::asio::co_spawn(shell.runtime().io(), std::move(task), [&done](std::exception_ptr) { done.set_value(); });
  ASSERT_EQ(f.wait_for(10s), std::future_status::ready);
}

// The shell is declared first because the session is built on it; members are destroyed in reverse
// order, so the shell goes last. Commands reach the session through the state registered in the
// constructor.
struct Fixture {
  FakeShell shell;
  std::shared_ptr<FakeVault> vault = std::make_shared<FakeVault>();
  std::shared_ptr<Session> session =
      std::make_shared<Session>(shell, nullptr, vault, std::make_shared<ws::WsHandle>());
  std::shared_ptr<app::AppState> state = std::make_shared<app::AppState>();

  Fixture() {
    state->session = session;
    state->lock = std::make_shared<lock::LockState>();
    shell.state().manage(state);
  }
  // Writes the fields directly and emits nothing, so the event list still starts empty. The mutex
  // is held because commands read the same fields.
  void set(SessionStatus status, std::optional<UserProfile> user) {
    std::lock_guard lock(session->mutex);
    session->status = status;
    session->user = std::move(user);
  }
  std::vector<std::string> event_names() {
    std::vector<std::string> out;
    for (auto& e : shell.events()) out.push_back(e.event);
    return out;
  }
};

TEST(SessionSnapshot, Forms) {
  const vault::DeviceRegistration reg{"DEV1", "tok", "alice@example.com"};
  struct Case {
    const char* name;
    SessionStatus status;
    std::optional<UserProfile> user;
    bool registered;
    // The exact answer. uid and email follow the user record, not the status: the last case has
    // status none and still shows both, while the first two have no user and leave the members
    // out.
    const char* text;
  } cases[] = {
      {"fresh start", SessionStatus::None, std::nullopt, false,
       R"({"status":"none","deviceRegistered":false,"bioUnlock":false})"},
      {"fresh start with a registration", SessionStatus::None, std::nullopt, true,
       R"({"status":"none","deviceRegistered":true,"bioUnlock":false})"},
      {"active", SessionStatus::Active, alice(), true,
       R"({"status":"active","uid":"ID123ABC","email":"alice@example.com","deviceRegistered":true,"bioUnlock":false})"},
      {"pending e-mail", SessionStatus::PendingEmail, alice(), false,
       R"({"status":"pending_email","uid":"ID123ABC","email":"alice@example.com","deviceRegistered":false,"bioUnlock":false})"},
      {"locked keeps the user", SessionStatus::Locked, alice(), true,
       R"({"status":"locked","uid":"ID123ABC","email":"alice@example.com","deviceRegistered":true,"bioUnlock":false})"},
      {"none with a kept user record", SessionStatus::None, alice(), false,
       R"({"status":"none","uid":"ID123ABC","email":"alice@example.com","deviceRegistered":false,"bioUnlock":false})"},
  };
  for (const auto& c : cases) {
    // A new fixture for each case, so one case's registration cannot show up in the next.
    Fixture f;
    if (c.registered) f.vault->put(reg);
    f.set(c.status, c.user);
    auto r = call_command(f.shell, "session_state", testing::Json::object(), "receive-compact");
    ASSERT_TRUE(r.ok) << c.name << ": " << r.value;
    EXPECT_EQ(r.text, c.text) << c.name;
  }
}

TEST(SessionSnapshot, UserJsonKeepsDeclaredOrder) {
  // Empty strings, a negative level and a false flag must all be written out rather than left out.
  UserProfile u{"U1", "", "pending", -3, false, ""};
  EXPECT_EQ(shell::JsonText(user_json(u)).text,
            R"({"uid":"U1","email":"","state":"pending","level":-3,"otp":false,"role":""})");
}

TEST(SessionChanged, EventAndLogLine) {
  for (bool registered : {false, true}) {
    Fixture f;
    // A registration that names no e-mail still counts as alice's.
    if (registered) f.vault->put({"DEV1", "tok", std::nullopt});
    f.set(SessionStatus::Active, alice());
    log::Capture logs;
    emit_session_changed(*f.session);
    auto lines = logs.find("session:changed");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, log::Level::Info);
    EXPECT_EQ(lines[0].target, "vorlo_wallet_desktop_lib::session");
    // The log has the status as "Active", while the event's JSON spells it "active".
    EXPECT_EQ(*lines[0].field("status"), "Active");
    EXPECT_EQ(*lines[0].field("device"), registered ? "true" : "false");
    auto events = f.shell.events_named("session:changed");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].target, "*");
    EXPECT_EQ(events[0].payload["deviceRegistered"], registered);
  }
}

TEST(SessionLock, FromAnyWindowWithDefaultReason) {
  Fixture f;
  f.set(SessionStatus::Active, alice());
  log::Capture logs;
  // No reason is passed, so both the event and the log line must say "manual".
  auto r = call_command(f.shell, "session_lock", testing::Json::object(), "tray");
  ASSERT_TRUE(r.ok) << r.value;
  EXPECT_EQ(r.text, "null");
  auto events = f.shell.events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].event, "lock:locked");
  EXPECT_EQ(events[0].text, R"({"reason":"manual"})");
  EXPECT_EQ(events[1].event, "session:changed");
  EXPECT_EQ(events[1].text,
            R"({"status":"locked","uid":"ID123ABC","email":"alice@example.com","deviceRegistered":false,"bioUnlock":false})");
  auto kilit = logs.find("kilit");
  ASSERT_EQ(kilit.size(), 1u);
  EXPECT_EQ(*kilit[0].field("reason"), "manual");

  // Already locked: nothing at all.
  f.shell.clear_events();
  // Both records are emptied first, so anything found afterwards comes from the second lock.
  logs.clear();
  r = call_command(f.shell, "session_lock", {{"reason", "idle"}}, "main");
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.text, "null");
  EXPECT_TRUE(f.shell.events().empty());
  EXPECT_TRUE(logs.records().empty());
}

// A session with no user does not skip the lock: it goes from None to Locked and emits the same
// two events in the same order.
TEST(SessionLock, NoneIsLockedToo) {
  Fixture f;
  auto r = call_command(f.shell, "session_lock", {{"reason", "sleep"}}, "main");
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(f.event_names(), (std::vector<std::string>{"lock:locked", "session:changed"}));
  EXPECT_EQ(f.shell.events()[0].text, R"({"reason":"sleep"})");
  EXPECT_EQ(session_status(*f.session), SessionStatus::Locked);
}

TEST(SessionLock, StopsTheStream) {
  Fixture f;
  f.set(SessionStatus::Active, alice());
  testing::FakeWs server;
  ws::start_ws(f.shell, *f.session->ws, {server.url("/"), "_barong_session=x", "UA"});
  // Locking before the stream is open could leave the server with no connection to see closed.
  ASSERT_TRUE(f.shell.wait_for_events([](auto& ev) {
    return std::any_of(ev.begin(), ev.end(), [](auto& e) { return e.text == R"({"attempt":0,"state":"open"})"; });
  }));
  run(f.shell, lock_session(*f.session, "manual"));
  ASSERT_TRUE(server.wait_until([](auto& c) { return c.size() == 1 && c[0].ended; }));
  // The stream must end with a close frame, not just a dropped socket.
  EXPECT_TRUE(server.connections()[0].close_received);
  std::lock_guard lock(f.session->ws->mutex);
  EXPECT_FALSE(f.session->ws->stop.has_value());
}

// Logging out of a locked session drops uid and email from the snapshot, but deviceRegistered
// stays true because the vault is left alone. With no argument the logged reason is "user".
TEST(AuthLogout, ForgetsUserKeepsDevice) {
  Fixture f;
  f.vault->put({"DEV1", "tok", "alice@example.com"});
  f.set(SessionStatus::Locked, alice());
  log::Capture logs;
  auto r = call_command(f.shell, "auth_logout", testing::Json::object(), "main");
  ASSERT_TRUE(r.ok) << r.value;
  EXPECT_EQ(r.text, "null");
  EXPECT_EQ(f.event_names(), std::vector<std::string>{"session:changed"});
  EXPECT_EQ(f.shell.events()[0].text, R"({"status":"none","deviceRegistered":true,"bioUnlock":false})");
  auto lines = logs.find("çıkış");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(*lines[0].field("reason"), "user");
  EXPECT_TRUE(f.vault->load().has_value());
}

// Unlike session_lock, this command is refused from the tray window, and the refusal must come
// before any effect: no event, and the session is still Active.
TEST(AuthLogout, MainWindowOnly) {
  Fixture f;
  f.set(SessionStatus::Active, alice());
  auto r = call_command(f.shell, "auth_logout", {{"reason", "menu"}}, "tray");
  ASSERT_FALSE(r.ok);
  EXPECT_EQ(r.value["kind"], "bridge");
  EXPECT_EQ(r.value["message"], "forbidden window");
  EXPECT_TRUE(f.shell.events().empty());
  EXPECT_EQ(session_status(*f.session), SessionStatus::Active);
}

}  // namespace
}  // namespace vorlo::session
