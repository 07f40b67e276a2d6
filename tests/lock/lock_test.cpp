/*
 * Checks the idle lock's settings and activity tracking through the `lock_configure` and
 * `activity_ping` commands, and the starting values of `LockState` directly. The fixture places
 * one `LockState` in the shell's managed state and keeps a pointer to it, so a test calls a
 * command and then reads the effect from the same object. Time comes from fake clocks, which move
 * only when a test advances them.
 */
#include "lock/lock.hpp"

#include <gtest/gtest.h>

#include "app/app.hpp"
#include "command.hpp"
#include "fake_clocks.hpp"

namespace vorlo::lock {
namespace {

using namespace std::chrono_literals;
using testing::call_command;
using testing::FakeShell;
using testing::Json;

// `clocks` must stay declared before `lock`: members are initialised in that order, and the lock
// is built from the clocks.
struct Fixture {
  FakeShell shell;
  std::shared_ptr<testing::FakeClocks> clocks = std::make_shared<testing::FakeClocks>();
  std::shared_ptr<LockState> lock = std::make_shared<LockState>(clocks);
  Fixture() {
    auto state = std::make_shared<app::AppState>();
    state->lock = lock;
    shell.state().manage(state);
  }
};

// Minutes become seconds and are held within 60 to 86400; the warning is held within 5 to 600 and
// is 60 when absent or null. So 5 minutes give 300, 0 gives 60, and 100000 minutes (6000000 s)
// give 86400.
TEST(LockConfigure, ClampsLimits) {
  struct Case {
    Json args;
    std::uint64_t idle, warn;
  } cases[] = {
      {{{"idleMinutes", 0}}, 60, 60},
      {{{"idleMinutes", 5}}, 300, 60},
      {{{"idleMinutes", 100000}}, 86400, 60},
      {{{"idleMinutes", 1440}, {"warnSeconds", 600}}, 86400, 600},
      {{{"idleMinutes", 5000}, {"warnSeconds", 2}}, 86400, 5},
      {{{"idleMinutes", 30}, {"warnSeconds", 9000}}, 1800, 600},
      {{{"idleMinutes", 30}, {"warnSeconds", 0}}, 1800, 5},
      {{{"idleMinutes", 30}, {"warnSeconds", 601}}, 1800, 600},
      {{{"idleMinutes", 30}, {"warnSeconds", nullptr}}, 1800, 60},
  };
  for (const auto& c : cases) {
    Fixture f;
    f.lock->warned = true;
    // With the warning set and 100 s already idle, a command that reset either of them would be
    // caught below.
    f.clocks->advance(100s);
    auto r = call_command(f.shell, "lock_configure", c.args, "tray");
    ASSERT_TRUE(r.ok) << c.args << " " << r.value;
    EXPECT_EQ(r.text, "null");
    EXPECT_EQ(f.lock->idle_secs.load(), c.idle) << c.args;
    EXPECT_EQ(f.lock->warn_secs.load(), c.warn) << c.args;
    // Activity and the warning are left alone.
    EXPECT_TRUE(f.lock->warned.load());
    EXPECT_EQ(idle_seconds(*f.lock), 100u);
  }
}

TEST(LockConfigure, BadArgumentsAreTheShellsArgumentError) {
  struct Case {
    Json args;
    std::string prefix;
  } cases[] = {
      {Json::object(), "invalid args `idleMinutes` for command `lock_configure`: command lock_configure missing required key idleMinutes"},
      {{{"idleMinutes", nullptr}}, "invalid args `idleMinutes` for command `lock_configure`: "},
      {{{"idleMinutes", -1}}, "invalid args `idleMinutes` for command `lock_configure`: "},
      {{{"idleMinutes", 2.5}}, "invalid args `idleMinutes` for command `lock_configure`: "},
      {{{"idleMinutes", "5"}}, "invalid args `idleMinutes` for command `lock_configure`: "},
      {{{"idleMinutes", 5}, {"warnSeconds", -5}}, "invalid args `warnSeconds` for command `lock_configure`: "},
  };
  for (const auto& c : cases) {
    Fixture f;
    auto r = call_command(f.shell, "lock_configure", c.args);
    ASSERT_FALSE(r.ok) << c.args;
    ASSERT_TRUE(r.value.is_string()) << r.value;
    // `rfind` from position 0 is a "starts with" test. Only the missing key spells out its full
    // text here; the other cases fix just the argument and command names.
    EXPECT_EQ(r.value.get<std::string>().rfind(c.prefix, 0), 0u) << r.value;
    // The last case has a valid `idleMinutes` of 5, yet the limit stays at its default and does
    // not become 300: nothing is stored until both arguments have been read.
    EXPECT_EQ(f.lock->idle_secs.load(), kDefaultIdleSecs);
  }
}

// A ping does both things `lock_configure` must not: it restarts the idle count and clears the
// warning.
TEST(ActivityPing, StartsANewIdlePeriod) {
  Fixture f;
  f.clocks->advance(2050s);
  f.lock->warned = true;
  EXPECT_EQ(idle_seconds(*f.lock), 2050u);
  auto r = call_command(f.shell, "activity_ping", Json::object(), "receive-compact");
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.text, "null");
  EXPECT_EQ(idle_seconds(*f.lock), 0u);
  EXPECT_FALSE(f.lock->warned.load());
}

TEST(LockState, StartsWithDefaultsAndWholeSeconds) {
  auto clocks = std::make_shared<testing::FakeClocks>();
  LockState s(clocks);
  EXPECT_EQ(s.idle_secs.load(), 2100u);
  EXPECT_EQ(s.warn_secs.load(), 60u);
  EXPECT_FALSE(s.warned.load());
  clocks->advance_mono(1999ms);
  // Part seconds are cut off, not rounded: 1999 ms count as 1.
  EXPECT_EQ(idle_seconds(s), 1u);
}

}  // namespace
}  // namespace vorlo::lock
