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

namespace vorlo::qa_probe {

std::uint64_t elapsed_ms(Clock::time_point started, Clock::time_point now) {
  auto d = now - started;
  if (d.count() < 0) return 0;
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}

std::string startup_result(std::uint64_t ready_ms) {
  shell::Json result = {{"build", "qa"},       {"ok", true},           {"platform", "macos"},
                        {"probe", "startup"}, {"ready_ms", ready_ms}, {"version", config::kVersion}};
  return shell::JsonText(result).text + "\n";
}

Expected<void, std::string> write_probe_file(const std::string& path, std::string_view text) {
  errno = 0;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return fail(std::string(errno ? std::strerror(errno) : "cannot open the file"));
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.close();
  if (!out) return fail(std::string(errno ? std::strerror(errno) : "cannot write the file"));
  return {};
}

void write_startup_timeout(const std::string& path) { (void)write_probe_file(path, kStartupTimeout); }

std::chrono::milliseconds startup_timeout(bool test_switches) {
  if (const char* v = test_switches ? std::getenv("VORLO_QA_STARTUP_TIMEOUT_MS") : nullptr) {
    std::uint64_t ms = 0;
    auto end = v + std::strlen(v);
    auto [p, ec] = std::from_chars(v, end, ms);
    if (ec == std::errc() && p == end && p != v) return std::chrono::milliseconds(ms);
  }
  return std::chrono::seconds(30);
}

void qa_startup_watchdog(const std::string& path, std::chrono::milliseconds delay,
                         const std::function<void(int)>& terminate) {
  std::this_thread::sleep_for(delay);
  std::error_code ec;
  if (std::filesystem::exists(path, ec)) return;  // the probe wrote its result (or a stale file keeps us quiet)
  write_startup_timeout(path);
  if (terminate) {
    terminate(2);
  } else {
    std::_Exit(2);
  }
}

void install_startup_probe(shell::Shell& shell, const std::string& path, Clock::time_point started,
                           std::chrono::milliseconds timeout) {
  log::info(kTarget, "QA açılış sondası kuruldu", {{"path", path}});
  shell.state().manage(std::make_shared<StartupProbe>(StartupProbe{path, started}));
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
