#include <gtest/gtest.h>

#include "shell/crash_window.hpp"

namespace vorlo::shell {
namespace {

using namespace std::chrono_literals;

TEST(CrashWindow, TheThirdCrashWithinAMinuteStopsTheReloads) {
  const CrashWindow::Clock::time_point t0{};
  CrashWindow w;
  EXPECT_TRUE(w.note(t0));
  EXPECT_TRUE(w.note(t0 + 20s));
  EXPECT_FALSE(w.note(t0 + 59s));

  // Crashes that left the minute no longer count.
  CrashWindow spread;
  EXPECT_TRUE(spread.note(t0));
  EXPECT_TRUE(spread.note(t0 + 30s));
  EXPECT_TRUE(spread.note(t0 + 60s));   // the first is a minute old
  EXPECT_FALSE(spread.note(t0 + 61s));  // 30 s, 60 s and 61 s

  // After "Try again" the count starts over.
  w.reset();
  EXPECT_TRUE(w.note(t0 + 60s));
  EXPECT_TRUE(w.note(t0 + 61s));
  EXPECT_FALSE(w.note(t0 + 62s));
}

}  // namespace
}  // namespace vorlo::shell
