#pragma once
// The start-up probe for QA runs: with "--qa-startup-probe PATH" the application writes a result
// line into PATH once its main page has loaded and exits with 0; a watchdog thread writes the
// time-out line and ends the process with 2 when the page has not loaded in time.

#include <atomic>
#include <chrono>
#include <memory>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/expected.hpp"
#include "shell/shell.hpp"

namespace vorlo::qa_probe {

inline constexpr std::string_view kTarget = "vorlo_wallet_desktop_lib::qa_probe";
using Clock = std::chrono::steady_clock;

// Managed state, registered only with the start-up flag.
struct StartupProbe {
  std::string path;
  Clock::time_point started;
};

// Whole milliseconds from `started` to `now`, truncated.
std::uint64_t elapsed_ms(Clock::time_point started, Clock::time_point now = Clock::now());

// {"build":"qa","ok":true,"platform":"linux","probe":"startup","ready_ms":N,"version":"…"} and "\n".
std::string startup_result(std::uint64_t ready_ms);
// The fixed 49-byte time-out line.
inline constexpr std::string_view kStartupTimeout = "{\"probe\":\"startup\",\"ok\":false,\"error\":\"timeout\"}\n";

// Writes `text` as the whole content of the file at `path`; the file system's error text on failure.
Expected<void, std::string> write_probe_file(const std::string& path, std::string_view text);
void write_startup_timeout(const std::string& path);

// How long the watchdog waits: 30 seconds, or, only with `test_switches` (a run under automation),
// VORLO_QA_STARTUP_TIMEOUT_MS milliseconds when that holds a whole number (tests shorten it). A
// normal run ignores the variable.
std::chrono::milliseconds startup_timeout(bool test_switches);

// The watchdog thread's body: sleeps `delay`; when no file exists at `path` by then, writes the
// time-out line (ignoring a write failure) and calls `terminate` with 2, which by default ends the
// process at once without an orderly shutdown.
void qa_startup_watchdog(const std::string& path, std::chrono::milliseconds delay,
                         const std::function<void(int)>& terminate = {});

// Installs the probe: the INFO line, the managed StartupProbe and the detached watchdog thread,
// which waits `timeout`.
void install_startup_probe(shell::Shell& shell, const std::string& path, Clock::time_point started,
                           std::chrono::milliseconds timeout);

// The probe's completion: writes the passed result and asks the shell to exit with 0. Main thread.
void qa_page_loaded(shell::Shell& shell);
// The application's page-load hook: a finished load of the window "main" completes the probe.
void qa_page_load_hook(shell::Shell& shell, std::string_view label, shell::PageLoadEvent event);

// Managed state, registered only with the windows flag (and without the start-up flag). Shared
// with its watchdog thread.
struct WindowsProbe {
  std::string path;
  Clock::time_point started;
  std::atomic<std::uint64_t> compact_ms{0};
  std::atomic<std::uint8_t> step{0};  // 0 waiting for the compact window, 1 for the popover, 2 done
  bool hold = false;                  // after the passing line, keep running with the windows open
};

std::string windows_result(std::uint64_t compact_ms, std::uint64_t tray_ms);
inline constexpr std::string_view kCompactInvalid =
    "{\"error\":\"compact args invalid\",\"ok\":false,\"probe\":\"windows\",\"step\":\"compact\"}\n";
std::string windows_timeout_result(std::uint64_t compact_ms, std::uint8_t step);

// 45 seconds, or, only with `test_switches` (a run under automation), VORLO_QA_WINDOWS_TIMEOUT_MS
// milliseconds when that holds a whole number.
std::chrono::milliseconds windows_timeout(bool test_switches);
void qa_windows_watchdog(const std::shared_ptr<WindowsProbe>& probe, std::chrono::milliseconds delay,
                         const std::function<void(int)>& terminate = {});
// VORLO_QA_WINDOWS_HOLD=1 (read only with the windows probe and `test_switches`): the probe writes
// its passing line and leaves the three windows open instead of exiting, so the benchmarks can
// measure them.
bool windows_hold(bool test_switches);
// Installs the probe: the INFO line, the managed WindowsProbe and its detached watchdog thread.
// `test_switches`: the run is under automation, so the two switches above apply.
void install_windows_probe(shell::Shell& shell, const std::string& path, Clock::time_point started,
                           bool test_switches);

// The readiness reports of the secondary pages: "compact", "compact-invalid", "tray". Main thread.
void qa_ready(shell::Shell& shell, std::string_view what);

}  // namespace vorlo::qa_probe
