/*
 * Checks two self-test probes of the app: one that reports when the main page has loaded, and one
 * that follows the compact window and then the tray popover. A probe is placed in the fake shell's
 * state, page or ready events drive it, and the outcome shows up as a one-line JSON file, an exit
 * code on the shell and a log line. The watchdogs are called directly with a short timeout and a
 * callback that records the code they would exit with. The result file links the two sides, since
 * a watchdog that finds one stays quiet; tests therefore remove it between steps where a new line
 * is expected.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "fake_shell.hpp"
#include "log/log.hpp"
#include "qa_probe/qa_probe.hpp"
#include "temp_home.hpp"
#include "tray/tray.hpp"

#include <thread>

namespace vorlo::qa_probe {
namespace {

// Reads in binary mode so the closing newline is compared byte for byte. A file that cannot be
// opened gives an empty string, which then fails the comparison.
std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(StartupProbe, ResultLines) {
  EXPECT_EQ(startup_result(412),
            "{\"build\":\"qa\",\"ok\":true,\"platform\":\"linux\",\"probe\":\"startup\",\"ready_ms\":412,\"version\":"
            "\"0.1.6\"}\n");
  // Pins the length of the fixed timeout line, so an edit to its text is noticed here.
  EXPECT_EQ(kStartupTimeout.size(), 49u);
  auto t0 = Clock::now();
  // Whole milliseconds, rounded down: 1999 µs gives 1.
  EXPECT_EQ(elapsed_ms(t0, t0 + std::chrono::microseconds(1999)), 1u);
  // An end before the start gives 0 instead of wrapping round to a huge unsigned number.
  EXPECT_EQ(elapsed_ms(t0, t0 - std::chrono::seconds(1)), 0u);
}

TEST(StartupProbe, PageLoadOfMainWritesTheResultAndExitsWithZero) {
  testing::TempHome home;
  testing::FakeShell shell;
  auto path = (home.root() / "probe.json").string();
  shell.state().manage(std::make_shared<StartupProbe>(StartupProbe{path, Clock::now()}));
  log::Capture capture;

  // Neither the start of the main page's load nor the finished load of another window counts, so
  // there is no file and no exit code yet.
  qa_page_load_hook(shell, "main", shell::PageLoadEvent::Started);
  qa_page_load_hook(shell, "tray", shell::PageLoadEvent::Finished);
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_FALSE(shell.exit_code());

  qa_page_load_hook(shell, "main", shell::PageLoadEvent::Finished);
  std::string text = read_file(path);
  // Just the first 61 characters are compared, because the `ready_ms` value that follows them
  // differs from run to run.
  EXPECT_EQ(text.substr(0, 61), "{\"build\":\"qa\",\"ok\":true,\"platform\":\"linux\",\"probe\":\"startup\",");
  EXPECT_EQ(text.back(), '\n');
  EXPECT_EQ(shell.exit_code(), 0);
  EXPECT_EQ(capture.count("QA sondası yazıldı; çıkılıyor"), 1u);
}

TEST(StartupProbe, UnwritablePathLogsAnErrorAndStillExitsWithZero) {
  testing::TempHome home;
  testing::FakeShell shell;
  // The parent folder is not created, so opening the result file fails. The exit code stays 0 even
  // so, which means the log line is what tells this case from a success.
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
  // -1 stands for "the callback was not called". The watchdog runs on this thread, so `code` can
  // be read as soon as it returns.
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
  // The parent folders do not exist, so the timeout line cannot be written.
  qa_startup_watchdog((home.root() / "no" / "such" / "probe.json").string(), std::chrono::milliseconds(1),
                      [&](int c) { code = c; });
  EXPECT_EQ(code, 2);
}

TEST(StartupWatchdog, TimeoutFromTheEnvironmentOnlyUnderAutomation) {
  testing::TempHome home;
  home.set("VORLO_QA_STARTUP_TIMEOUT_MS", std::nullopt);
  EXPECT_EQ(startup_timeout(true), std::chrono::seconds(30));
  // "0" is a valid setting and means no wait at all; it is not treated as unset.
  for (auto [value, expected] : {std::pair{"250", 250}, {"0", 0}}) {
    home.set("VORLO_QA_STARTUP_TIMEOUT_MS", value);
    EXPECT_EQ(startup_timeout(true), std::chrono::milliseconds(expected));
    EXPECT_EQ(startup_timeout(false), std::chrono::seconds(30)) << "a normal run ignores " << value;
  }
  // The whole text has to be a plain number: an empty value, a sign or a unit suffix falls back to
  // the 30-second default instead of being read in part.
  for (const char* bad : {"", "-5", "12ms", "abc"}) {
    home.set("VORLO_QA_STARTUP_TIMEOUT_MS", bad);
    EXPECT_EQ(startup_timeout(true), std::chrono::seconds(30)) << bad;
  }
}

// Same rule as the startup timeout, but with its own variable and a default of 45 seconds.
TEST(WindowsWatchdog, TimeoutFromTheEnvironmentOnlyUnderAutomation) {
  testing::TempHome home;
  home.set("VORLO_QA_WINDOWS_TIMEOUT_MS", std::nullopt);
  EXPECT_EQ(windows_timeout(true), std::chrono::seconds(45));
  home.set("VORLO_QA_WINDOWS_TIMEOUT_MS", "250");
  EXPECT_EQ(windows_timeout(true), std::chrono::milliseconds(250));
  EXPECT_EQ(windows_timeout(false), std::chrono::seconds(45));
  home.set("VORLO_QA_WINDOWS_TIMEOUT_MS", "12ms");
  EXPECT_EQ(windows_timeout(true), std::chrono::seconds(45));
}

// The test and the shell's state share one probe through the shared_ptr, so a test can read the
// step and times right after a report, or set them by hand to start from a later step.
struct WindowsProbeFixture : ::testing::Test {
  void SetUp() override {
    probe = std::make_shared<WindowsProbe>();
    probe->path = (home.root() / "windows.json").string();
    probe->started = Clock::now();
    shell.state().manage(probe);
    shell.state().manage(std::make_shared<tray::TrayState>());
  }
  testing::TempHome home;
  testing::FakeShell shell;
  std::shared_ptr<WindowsProbe> probe;
};

// The step counts 0 (waiting for compact), 1 (waiting for tray), 2 (finished). A report that does
// not fit the current step leaves it alone.
TEST_F(WindowsProbeFixture, StepsMoveForwardOnlyInOrder) {
  log::Capture capture;
  qa_ready(shell, "tray");  // before the compact window: nothing
  qa_ready(shell, "bogus");
  EXPECT_EQ(probe->step.load(), 0);

  qa_ready(shell, "compact");
  EXPECT_EQ(probe->step.load(), 1);
  EXPECT_EQ(capture.count("QA: compact penceresi çizildi; tepsi popover'ı açılıyor"), 1u);
  // The popover opens without a click.
  for (int i = 0; i < 200 && !shell.fake_window("tray"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The popover is not there at once, so the loop above polls up to 200 times with 10 ms pauses,
  // about 2 seconds, before this check gives up.
  ASSERT_TRUE(shell.fake_window("tray"));
  std::uint64_t compact_ms = probe->compact_ms.load();
  qa_ready(shell, "compact");  // a second report changes nothing
  EXPECT_EQ(probe->compact_ms.load(), compact_ms);
  EXPECT_FALSE(shell.exit_code());

  qa_ready(shell, "tray");
  EXPECT_EQ(probe->step.load(), 2);
  EXPECT_EQ(shell.exit_code(), 0);
  EXPECT_EQ(capture.count("QA pencere sondası yazıldı; çıkılıyor"), 1u);
  std::string text = read_file(probe->path);
  // The measured times vary, so the line is checked in three parts around them: its first 27
  // characters, the middle, and its last 20.
  EXPECT_EQ(text.substr(0, 27), "{\"build\":\"qa\",\"compact_ms\":");
  EXPECT_NE(text.find(",\"ok\":true,\"platform\":\"linux\",\"probe\":\"windows\",\"tray_ms\":"), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 20), ",\"version\":\"0.1.6\"}\n");

  qa_ready(shell, "compact-invalid");  // after "tray": nothing
  EXPECT_EQ(shell.exit_code(), 0);
  EXPECT_EQ(read_file(probe->path), text);
}

TEST_F(WindowsProbeFixture, HoldKeepsTheWindowsOpenAfterThePassingLine) {
  // Just "1" turns holding on; "yes" and an empty value count as off.
  for (auto [value, expected] : {std::pair{"1", true}, {"0", false}, {"", false}, {"yes", false}}) {
    home.set("VORLO_QA_WINDOWS_HOLD", value);
    EXPECT_EQ(windows_hold(true), expected) << value;
    EXPECT_FALSE(windows_hold(false)) << "a normal run ignores " << value;
  }
  // Set on the probe itself, since the variable tested above is not read again for a probe that
  // already exists.
  probe->hold = true;
  log::Capture capture;
  qa_ready(shell, "compact");
  for (int i = 0; i < 200 && !shell.fake_window("tray"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(shell.fake_window("tray"));
  qa_ready(shell, "tray");
  EXPECT_EQ(probe->step.load(), 2);
  // The probe has passed and its line is written, yet no exit is requested; that is the one
  // difference from a run without hold.
  EXPECT_FALSE(shell.exit_code());
  EXPECT_EQ(capture.count("QA pencere sondası yazıldı; pencereler açık kalıyor"), 1u);
  EXPECT_NE(read_file(probe->path).find(",\"ok\":true,"), std::string::npos);
}

TEST_F(WindowsProbeFixture, InvalidCompactArgumentsFailTheProbe) {
  qa_ready(shell, "compact-invalid");
  EXPECT_EQ(shell.exit_code(), 2);
  EXPECT_EQ(read_file(probe->path),
            "{\"error\":\"compact args invalid\",\"ok\":false,\"probe\":\"windows\",\"step\":\"compact\"}\n");
  // A failure also ends at step 2, straight from 0, so the watchdog will treat the probe as
  // finished.
  EXPECT_EQ(probe->step.load(), 2);
}

TEST_F(WindowsProbeFixture, WatchdogNamesTheStalledStep) {
  int code = -1;
  qa_windows_watchdog(probe, std::chrono::milliseconds(1), [&](int c) { code = c; });
  EXPECT_EQ(code, 2);
  EXPECT_EQ(read_file(probe->path),
            "{\"compact_ms\":0,\"error\":\"timeout\",\"ok\":false,\"probe\":\"windows\",\"step\":\"compact\"}\n");

  // The line just written would silence the next call, so it goes before the second stall is set
  // up.
  std::filesystem::remove(probe->path);
  // Puts the probe where a compact report would have left it: step 1 with its time recorded. The
  // line then blames "tray" and carries 812.
  probe->compact_ms = 812;
  probe->step = 1;
  code = -1;
  qa_windows_watchdog(probe, std::chrono::milliseconds(1), [&](int c) { code = c; });
  EXPECT_EQ(code, 2);
  EXPECT_EQ(read_file(probe->path),
            "{\"compact_ms\":812,\"error\":\"timeout\",\"ok\":false,\"probe\":\"windows\",\"step\":\"tray\"}\n");

  // A stale file, or a finished probe, keeps it quiet.
  code = -1;
  qa_windows_watchdog(probe, std::chrono::milliseconds(1), [&](int c) { code = c; });
  EXPECT_EQ(code, -1);
  // With the file gone, step 2 is the sole reason left for the watchdog to stay quiet.
  std::filesystem::remove(probe->path);
  probe->step = 2;
  qa_windows_watchdog(probe, std::chrono::milliseconds(1), [&](int c) { code = c; });
  EXPECT_EQ(code, -1);
  EXPECT_FALSE(std::filesystem::exists(probe->path));
}

// No probe is in the shell's state here, so even the report that would fail a probe with code 2
// asks for no exit.
TEST(WindowsProbe, WithoutTheProbeReadyDoesNothing) {
  testing::FakeShell shell;
  qa_ready(shell, "compact");
  qa_ready(shell, "compact-invalid");
  EXPECT_FALSE(shell.exit_code());
}

}  // namespace
}  // namespace vorlo::qa_probe
