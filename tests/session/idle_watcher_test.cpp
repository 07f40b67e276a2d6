/*
 * Runs the idle watcher over fake clocks and checks the events it emits: one warning per idle
 * period, an idle lock, and a sleep lock when wall time runs ahead of monotonic time. The tests
 * move the clocks, run single passes and compare the exact JSON text of the events; the last two
 * start the timer loop instead. By default the session locks after 2100 idle seconds and warns
 * from 60 seconds before that, which explains the times used below.
 */
#include <gtest/gtest.h>

#include <future>

#include "fake_clocks.hpp"
#include "fake_shell.hpp"
#include "fake_vault.hpp"
#include "log/log.hpp"
#include "session/session.hpp"

namespace vorlo::session {
namespace {

using namespace std::chrono_literals;
using testing::FakeClocks;
using testing::FakeShell;

// Member order matters: the lock is built from the clocks, the session from the shell and base
// from the lock, so each must follow what it uses.
struct Watch {
  FakeShell shell;
  std::shared_ptr<FakeClocks> clocks = std::make_shared<FakeClocks>();
  std::shared_ptr<lock::LockState> lock = std::make_shared<lock::LockState>(clocks);
  std::shared_ptr<Session> session = std::make_shared<Session>(
      shell, nullptr, std::make_shared<testing::FakeVault>(), std::make_shared<ws::WsHandle>());
  WatcherBase base = watcher_base(*lock);

  explicit Watch(SessionStatus status = SessionStatus::Active) { set(status); }
  void set(SessionStatus status) {
    std::lock_guard l(session->mutex);
    session->status = status;
    session->user = UserProfile{"U1", "u@example.com", "", 0, false, ""};
  }
  // One watcher pass, five seconds after the previous one unless the clocks were moved.
  void pass() {
    // The test thread blocks on the future, so the shell's runtime has to run the io context on
    // another thread. The handler fulfils the promise even if the pass throws, and drops the
    // exception.
    std::promise<void> done;
    auto f = done.get_future();
    boost::asio::co_spawn(shell.runtime().io(), idle_watcher_pass(*session, *lock, base),
                          [&done](std::exception_ptr) { done.set_value(); });
    ASSERT_EQ(f.wait_for(10s), std::future_status::ready);
  }
  std::vector<std::string> texts(std::string_view name) {
    std::vector<std::string> out;
    for (auto& e : shell.events_named(name)) out.push_back(e.text);
    return out;
  }
};

TEST(IdleWatcher, OneWarningPerIdlePeriod) {
  Watch w;
  // 2100 - 2039 leaves 61 seconds, one too many for a warning.
  w.clocks->advance(2039s);
  w.pass();
  EXPECT_TRUE(w.texts("lock:idle_warning").empty());
  w.clocks->advance(1s);
  w.pass();
  EXPECT_EQ(w.texts("lock:idle_warning"), std::vector<std::string>{R"({"seconds":60})"});
  w.clocks->advance(30s);
  w.pass();
  EXPECT_EQ(w.texts("lock:idle_warning").size(), 1u);

  // The user acts: a new period may warn again.
  lock::touch_activity(*w.lock);
  // The event carries the time really left, 2100 - 2047 = 53, not the configured 60.
  w.clocks->advance(2047s);
  w.pass();
  EXPECT_EQ(w.texts("lock:idle_warning"), (std::vector<std::string>{R"({"seconds":60})", R"({"seconds":53})"}));
  EXPECT_EQ(session_status(*w.session), SessionStatus::Active);
}

TEST(IdleWatcher, IdleLockStartsAFreshPeriod) {
  Watch w(SessionStatus::PendingEmail);
  // One idle minute, with the warning 10 seconds ahead. PendingEmail counts as an open session and
  // is locked like Active.
  lock::lock_configure(*w.lock, 1, 10);
  w.clocks->advance(59s);
  w.pass();
  w.clocks->advance(1s);
  w.pass();
  EXPECT_EQ(w.texts("lock:idle_warning"), std::vector<std::string>{R"({"seconds":1})"});
  EXPECT_EQ(w.texts("lock:locked"), std::vector<std::string>{R"({"reason":"idle"})"});
  EXPECT_EQ(session_status(*w.session), SessionStatus::Locked);
  EXPECT_EQ(lock::idle_seconds(*w.lock), 0u);
  EXPECT_FALSE(w.lock->warned.load());

  // Unlocked again (as a PIN login would): the idle time counts from the lock.
  w.set(SessionStatus::Active);
  // 45 seconds leave 15, too early to warn; 5 more leave 10 and open the window.
  w.clocks->advance(45s);
  w.pass();
  EXPECT_EQ(w.texts("lock:locked").size(), 1u);
  EXPECT_EQ(w.texts("lock:idle_warning").size(), 1u);
  w.clocks->advance(5s);
  w.pass();
  EXPECT_EQ(w.texts("lock:idle_warning").size(), 2u);
}

TEST(IdleWatcher, SleepLocksButAClockSetBackDoesNot) {
  // A pass locks when wall time gained over 60 seconds more than monotonic time: 65 against 5 is a
  // gap of exactly 60 and stays open, 66 against 5 locks.
  struct Case {
    const char* name;
    std::int64_t wall_shift;  // on top of a normal 5-second pass
    bool locks;
  } cases[] = {
      {"slept two minutes", 120, true},
      {"clock set an hour forward", 3600, true},
      {"exactly a minute ahead", 60, false},
      {"61 seconds ahead", 61, true},
      {"clock set back a day", -86400, false},
  };
  for (const auto& c : cases) {
    Watch w;
    log::Capture logs;
    w.clocks->advance(5s);
    w.clocks->shift_wall(c.wall_shift);
    w.pass();
    EXPECT_EQ(w.texts("lock:locked"), c.locks ? std::vector<std::string>{R"({"reason":"sleep"})"} : std::vector<std::string>{})
        << c.name;
    auto lines = logs.find("uyku algılandı → kilit");
    ASSERT_EQ(lines.size(), c.locks ? 1u : 0u) << c.name;
    if (c.locks) {
      EXPECT_EQ(lines[0].target, "vorlo_wallet_desktop_lib::lock");
      EXPECT_EQ(*lines[0].field("wall_d"), std::to_string(5 + c.wall_shift));
      EXPECT_EQ(*lines[0].field("mono_d"), "5");
    }
  }
}

TEST(IdleWatcher, NothingWithoutAnOpenSession) {
  for (auto status : {SessionStatus::None, SessionStatus::Locked}) {
    Watch w(status);
    w.clocks->advance(100000s);
    w.pass();
    w.clocks->advance(5s);
    w.clocks->shift_wall(3600);
    w.pass();
    EXPECT_TRUE(w.shell.events().empty());
    // The clocks were still measured: an open session sees no stale sleep afterwards.
    w.set(SessionStatus::Active);
    // Idle time is past 100000 seconds here; without the reset the next pass would lock for
    // idleness.
    lock::touch_activity(*w.lock);
    w.clocks->advance(5s);
    w.pass();
    EXPECT_TRUE(w.shell.events().empty());
  }
}

TEST(IdleWatcher, FirstPassRunsAtOnce) {
  Watch w;
  w.clocks->advance(2100s);
  // A tick far longer than the test: only the immediate first pass can lock.
  spawn_idle_watcher(w.shell, w.session, w.lock, std::chrono::hours(1));
  ASSERT_TRUE(w.shell.wait_for_events([](auto& ev) { return !ev.empty() && ev.back().event == "session:changed"; }, 5s));
  EXPECT_EQ(w.texts("lock:locked"), std::vector<std::string>{R"({"reason":"idle"})"});
}

TEST(IdleWatcher, TicksRepeat) {
  Watch w;
  spawn_idle_watcher(w.shell, w.session, w.lock, 5ms);
  // Leaves time for the first pass to run at zero idle time, so that the warning comes from a
  // later tick.
  std::this_thread::sleep_for(20ms);
  w.clocks->advance(2050s);
  ASSERT_TRUE(w.shell.wait_for_events([](auto& ev) { return !ev.empty(); }, 5s));
  EXPECT_EQ(w.texts("lock:idle_warning"), std::vector<std::string>{R"({"seconds":50})"});
}

}  // namespace
}  // namespace vorlo::session
