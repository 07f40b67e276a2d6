#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "fake_shell.hpp"
#include "log/log.hpp"
#include "qa_probe/qa_probe.hpp"
#include "temp_home.hpp"

namespace vorlo::qa_probe {
namespace {

std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(StartupProbe, ResultLines) {
  EXPECT_EQ(startup_result(412),
            "{\"build\":\"qa\",\"ok\":true,\"platform\":\"macos\",\"probe\":\"startup\",\"ready_ms\":412,\"version\":"
            "\"0.1.6\"}\n");
  EXPECT_EQ(kStartupTimeout.size(), 49u);
  auto t0 = Clock::now();
  EXPECT_EQ(elapsed_ms(t0, t0 + std::chrono::microseconds(1999)), 1u);
  EXPECT_EQ(elapsed_ms(t0, t0 - std::chrono::seconds(1)), 0u);
}

TEST(StartupProbe, PageLoadOfMainWritesTheResultAndExitsWithZero) {
  testing::TempHome home;
  testing::FakeShell shell;
  auto path = (home.root() / "probe.json").string();
  shell.state().manage(std::make_shared<StartupProbe>(StartupProbe{path, Clock::now()}));
  log::Capture capture;

  qa_page_load_hook(shell, "main", shell::PageLoadEvent::Started);
  qa_page_load_hook(shell, "tray", shell::PageLoadEvent::Finished);
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_FALSE(shell.exit_code());

  qa_page_load_hook(shell, "main", shell::PageLoadEvent::Finished);
  std::string text = read_file(path);
  EXPECT_EQ(text.substr(0, 61), "{\"build\":\"qa\",\"ok\":true,\"platform\":\"macos\",\"probe\":\"startup\",");
  EXPECT_EQ(text.back(), '\n');
  EXPECT_EQ(shell.exit_code(), 0);
  EXPECT_EQ(capture.count("QA sondası yazıldı; çıkılıyor"), 1u);
}

TEST(StartupProbe, UnwritablePathLogsAnErrorAndStillExitsWithZero) {
  testing::TempHome home;
  testing::FakeShell shell;
  auto path = (home.root() / "missing-dir" / "probe.json").string();
  shell.state().manage(std::make_shared<StartupProbe>(StartupProbe{path, Clock::now()}));
  log::Capture capture;
  qa_page_loaded(shell);
  EXPECT_EQ(shell.exit_code(), 0);
  auto lines = capture.find("QA sondası yazılamadı");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, log::Level::Error);
  EXPECT_NE(*lines[0].field("error"), "");
}

TEST(StartupProbe, WithoutTheProbeAPageLoadDoesNothing) {
  testing::FakeShell shell;
  qa_page_loaded(shell);
  EXPECT_FALSE(shell.exit_code());
}

TEST(StartupWatchdog, WritesTheTimeoutLineUnlessAResultExists) {
  testing::TempHome home;
  auto path = (home.root() / "probe.json").string();
  int code = -1;
  qa_startup_watchdog(path, std::chrono::milliseconds(1), [&](int c) { code = c; });
  EXPECT_EQ(code, 2);
  EXPECT_EQ(read_file(path), kStartupTimeout);

  // A result (or a stale file of an earlier run) keeps it quiet and untouched.
  ASSERT_TRUE(write_probe_file(path, "stale").ok());
  code = -1;
  qa_startup_watchdog(path, std::chrono::milliseconds(1), [&](int c) { code = c; });
  EXPECT_EQ(code, -1);
  EXPECT_EQ(read_file(path), "stale");

  // Its own write failure is ignored: it still ends with 2.
  code = -1;
  qa_startup_watchdog((home.root() / "no" / "such" / "probe.json").string(), std::chrono::milliseconds(1),
                      [&](int c) { code = c; });
  EXPECT_EQ(code, 2);
}

TEST(StartupWatchdog, TimeoutFromTheEnvironmentOnlyUnderAutomation) {
  testing::TempHome home;
  home.set("VORLO_QA_STARTUP_TIMEOUT_MS", std::nullopt);
  EXPECT_EQ(startup_timeout(true), std::chrono::seconds(30));
  for (auto [value, expected] : {std::pair{"250", 250}, {"0", 0}}) {
    home.set("VORLO_QA_STARTUP_TIMEOUT_MS", value);
    EXPECT_EQ(startup_timeout(true), std::chrono::milliseconds(expected));
    EXPECT_EQ(startup_timeout(false), std::chrono::seconds(30)) << "a normal run ignores " << value;
  }
  for (const char* bad : {"", "-5", "12ms", "abc"}) {
    home.set("VORLO_QA_STARTUP_TIMEOUT_MS", bad);
    EXPECT_EQ(startup_timeout(true), std::chrono::seconds(30)) << bad;
  }
}

}  // namespace
}  // namespace vorlo::qa_probe
