/*
 * Measures how quickly the application's windows come up and leaves the outcome as one JSON line
 * in a file, then ends the process with 0 or 2. An install function puts a probe into the shell's
 * managed state and starts a detached watchdog; page events later look that probe up and do
 * nothing when none was installed. The start-up probe finishes on the main page's load, while the
 * windows probe moves an atomic step from 0 to 2 as reports arrive. The watchdogs give up by file
 * existence, and the windows one also by that step.
 */
#include "qa_probe/qa_probe.hpp"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app_config.hpp"
#include "log/log.hpp"
#include "tray/tray.hpp"

namespace vorlo::qa_probe {

std::uint64_t elapsed_ms(Clock::time_point started, Clock::time_point now) {
  auto d = now - started;
  // A negative difference cast to the unsigned result would wrap to a huge number, so it counts as
  // 0.
  if (d.count() < 0) return 0;
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}

std::string startup_result(std::uint64_t ready_ms) {
  shell::Json result = {{"build", config::kBuild}, {"ok", true},           {"platform", config::kPlatform},
                        {"probe", "startup"},     {"ready_ms", ready_ms}, {"version", config::kVersion}};
  return shell::JsonText(result).text + "\n";
}

Expected<void, std::string> write_probe_file(const std::string& path, std::string_view text) {
  // Streams need not set errno, so it is cleared first; otherwise an error left by an earlier call
  // could be reported as the reason here.
  errno = 0;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return fail(std::string(errno ? std::strerror(errno) : "cannot open the file"));
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  // Closing flushes the buffer, so a write that fails only at that point still shows in the stream
  // state tested next.
  out.close();
  if (!out) return fail(std::string(errno ? std::strerror(errno) : "cannot write the file"));
  return {};
}

void write_startup_timeout(const std::string& path) { (void)write_probe_file(path, kStartupTimeout); }

namespace {

// The whole text must be decimal digits that fit 64 bits: "1500" gives 1500 ms, while "1500ms",
// "-5", an empty value or an overflow gives `fallback`. "0" is accepted and makes the watchdog
// look at once.
std::chrono::milliseconds timeout_from_env(const char* name, std::chrono::milliseconds fallback) {
  if (const char* v = std::getenv(name)) {
    std::uint64_t ms = 0;
    auto end = v + std::strlen(v);
    auto [p, ec] = std::from_chars(v, end, ms);
    if (ec == std::errc() && p == end && p != v) return std::chrono::milliseconds(ms);
  }
  return fallback;
}

void end_now(const std::function<void(int)>& terminate, int code) {
  if (terminate) {
    terminate(code);
  } else {
    // Skips static destructors and exit handlers, so a stuck main thread cannot hold up the end of
    // the process.
    std::_Exit(code);
  }
}

}  // namespace

// The test switch applies only under automation; a normal run keeps the 30 s.
std::chrono::milliseconds startup_timeout(bool test_switches) {
  return test_switches ? timeout_from_env("VORLO_QA_STARTUP_TIMEOUT_MS", std::chrono::seconds(30)) : std::chrono::seconds(30);
}
// Like the start-up probe's switch, these two apply only under automation.
bool windows_hold(bool test_switches) {
  const char* v = test_switches ? std::getenv("VORLO_QA_WINDOWS_HOLD") : nullptr;
  // Exactly "1" turns it on; "true" or "01" leaves it off.
  return v && std::string_view(v) == "1";
}
std::chrono::milliseconds windows_timeout(bool test_switches) {
  return test_switches ? timeout_from_env("VORLO_QA_WINDOWS_TIMEOUT_MS", std::chrono::seconds(45)) : std::chrono::seconds(45);
}

std::string windows_result(std::uint64_t compact_ms, std::uint64_t tray_ms) {
  shell::Json result = {{"build", config::kBuild}, {"compact_ms", compact_ms}, {"ok", true},
                        {"platform", config::kPlatform}, {"probe", "windows"}, {"tray_ms", tray_ms},
                        {"version", config::kVersion}};
  return shell::JsonText(result).text + "\n";
}

// Names the window still awaited: step 1 with `compact_ms` 800 gives "tray" and 800, step 0 gives
// "compact".
std::string windows_timeout_result(std::uint64_t compact_ms, std::uint8_t step) {
  shell::Json result = {{"compact_ms", compact_ms}, {"error", "timeout"}, {"ok", false}, {"probe", "windows"},
                        {"step", step == 0 ? "compact" : "tray"}};
  return shell::JsonText(result).text + "\n";
}

void qa_windows_watchdog(const std::shared_ptr<WindowsProbe>& probe, std::chrono::milliseconds delay,
                         const std::function<void(int)>& terminate) {
  std::this_thread::sleep_for(delay);
  std::error_code ec;
  // Step 2 means a report has already claimed the outcome, even if its file is not written yet.
  // The error-code overload keeps a file system error from throwing out of the thread, which would
  // terminate the process; such an error counts as no file.
  if (probe->step.load() == 2 || std::filesystem::exists(probe->path, ec)) return;
  (void)write_probe_file(probe->path, windows_timeout_result(probe->compact_ms.load(), probe->step.load()));
  end_now(terminate, 2);
}

void install_windows_probe(shell::Shell& shell, const std::string& path, Clock::time_point started,
                           bool test_switches) {
  log::info(kTarget, "QA pencere sondası kuruldu", {{"path", path}});
  auto probe = std::make_shared<WindowsProbe>();
  probe->path = path;
  probe->started = started;
  probe->hold = windows_hold(test_switches);
  shell.state().manage(probe);
  // The thread holds its own shared pointer, so the probe outlives whatever the shell does with
  // its managed state.
  std::thread([probe, delay = windows_timeout(test_switches)] { qa_windows_watchdog(probe, delay); }).detach();
}

void qa_ready(shell::Shell& shell, std::string_view what) {
  auto probe = shell.state().get<WindowsProbe>();
  if (!probe) return;
  std::uint64_t ms = elapsed_ms(probe->started);
  // Reports out of order fall through: "tray" at step 0 matches no branch.
  std::uint8_t step = probe->step.load();
  if (what == "compact" && step == 0) {
    std::uint8_t expected = 0;
    // Only the report that moves 0 to 1 goes on, so a repeated "compact" neither overwrites the
    // time nor opens the popover twice.
    if (!probe->step.compare_exchange_strong(expected, 1)) return;
    probe->compact_ms.store(ms);
    log::info(kTarget, "QA: compact penceresi çizildi; tepsi popover'ı açılıyor", {{"ms", ms}});
    tray::spawn_tray_popover(shell);
  } else if (what == "tray" && step == 1) {
    std::uint8_t expected = 1;
    // The step becomes 2 before the file is written, which keeps the watchdog from starting a
    // time-out line over the result.
    if (!probe->step.compare_exchange_strong(expected, 2)) return;
    auto written = write_probe_file(probe->path, windows_result(probe->compact_ms.load(), ms));
    if (!written.ok()) {
      log::error(kTarget, "QA pencere sondası yazılamadı", {{"error", written.error()}});
    } else if (probe->hold) {
      log::info(kTarget, "QA pencere sondası yazıldı; pencereler açık kalıyor", {{"path", probe->path}});
      // The process stays up past the watchdog's delay, because the watchdog returns on step 2.
      return;
    } else {
      log::info(kTarget, "QA pencere sondası yazıldı; çıkılıyor", {{"path", probe->path}});
    }
    shell.exit(0);
  } else if (what == "compact-invalid" && step < 2) {
    // Unlike the passing reports this may come at step 0 or 1, so it sets 2 unconditionally and
    // lets the old value tell whether the outcome was already claimed.
    if (probe->step.exchange(2) == 2) return;
    (void)write_probe_file(probe->path, kCompactInvalid);
    shell.exit(2);
  }
}

void qa_startup_watchdog(const std::string& path, std::chrono::milliseconds delay,
                         const std::function<void(int)>& terminate) {
  std::this_thread::sleep_for(delay);
  std::error_code ec;
  if (std::filesystem::exists(path, ec)) return;  // the probe wrote its result (or a stale file keeps us quiet)
  write_startup_timeout(path);
  end_now(terminate, 2);
}

void install_startup_probe(shell::Shell& shell, const std::string& path, Clock::time_point started,
                           std::chrono::milliseconds timeout) {
  log::info(kTarget, "QA açılış sondası kuruldu", {{"path", path}});
  shell.state().manage(std::make_shared<StartupProbe>(StartupProbe{path, started}));
  // Path and time-out are captured by value, since the caller's string may be gone when the thread
  // wakes.
  std::thread([path, timeout] { qa_startup_watchdog(path, timeout); }).detach();
}

void qa_page_loaded(shell::Shell& shell) {
  auto probe = shell.state().get<StartupProbe>();
  if (!probe) return;
  auto written = write_probe_file(probe->path, startup_result(elapsed_ms(probe->started)));
  if (written.ok()) {
    log::info(kTarget, "QA sondası yazıldı; çıkılıyor", {{"path", probe->path}});
  } else {
    log::error(kTarget, "QA sondası yazılamadı", {{"error", written.error()}});
  }
  shell.exit(0);
}

void qa_page_load_hook(shell::Shell& shell, std::string_view label, shell::PageLoadEvent event) {
  if (event == shell::PageLoadEvent::Finished && label == "main") qa_page_loaded(shell);
}

}  // namespace vorlo::qa_probe
