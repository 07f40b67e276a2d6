// Logging throughput and back-pressure: how many lines four threads log per second while the
// writer drains to a real file, and how long a caller waits once the queue is full (compared with
// a queue that has room: the difference is what the full queue costs a caller).

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include <spdlog/details/log_msg.h>
#include <spdlog/sinks/sink.h>

#include "log/log.hpp"

namespace {

using namespace std::chrono;
using vorlo::log::Filter;
using vorlo::log::LogGuard;

constexpr std::string_view kTarget = "vorlo_wallet_desktop_lib::session";

// A file sink whose writer never gets past the first line until released: the queue stays full.
class StalledSink : public spdlog::sinks::sink {
 public:
  void log(const spdlog::details::log_msg&) override {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] { return released_; });
  }
  void flush() override {}
  void set_pattern(const std::string&) override {}
  void set_formatter(std::unique_ptr<spdlog::formatter>) override {}
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    cv_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool released_ = false;
};

LogGuard install(const std::filesystem::path& dir, std::FILE* err, std::shared_ptr<spdlog::sinks::sink> sink,
                 std::size_t queue_lines) {
  auto guard = vorlo::log::init_logging(
      dir, {.filter = Filter::info(), .queue_lines = queue_lines, .err = err, .file_sink = std::move(sink)});
  if (!guard.ok() || !guard->has_value()) {
    std::fprintf(stderr, "log_bench: cannot install logging\n");
    std::exit(1);
  }
  return std::move(**guard);
}

void log_line(int thread, int n) {
  vorlo::log::info(kTarget, "oturum yenilendi",
                   {{"thread", thread}, {"n", n}, {"uid", "ID0123456789"}, {"status", "active"}});
}

void throughput(const std::filesystem::path& dir, std::FILE* devnull) {
  constexpr int kThreads = 4;
  constexpr int kPerThread = 250'000;
  LogGuard guard = install(dir, devnull, nullptr, vorlo::log::kQueueLines);
  const auto start = steady_clock::now();
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int n = 0; n < kPerThread; ++n) log_line(t, n);
    });
  }
  for (auto& th : threads) th.join();
  const auto logged = steady_clock::now();
  guard.flush();
  const auto drained = steady_clock::now();
  const double total = double(kThreads) * kPerThread;
  const double log_s = duration<double>(logged - start).count();
  const double drain_s = duration<double>(drained - start).count();
  std::printf("throughput: %d threads logged %.0f lines in %.3f s = %.0f lines/s (callers); "
              "all in the file after %.3f s = %.0f lines/s; dropped %llu\n",
              kThreads, total, log_s, total / log_s, drain_s, (total - double(guard.dropped())) / drain_s,
              static_cast<unsigned long long>(guard.dropped()));
}

struct Waits {
  std::vector<double> us;
  void print(const char* what, std::uint64_t dropped) {
    std::sort(us.begin(), us.end());
    double sum = 0;
    for (double v : us) sum += v;
    std::printf("%s: %zu calls by 4 threads, caller wait mean %.2f us, p50 %.2f us, p99 %.2f us, max %.1f us; "
                "dropped %llu\n",
                what, us.size(), sum / double(us.size()), us[us.size() / 2], us[us.size() * 99 / 100], us.back(),
                static_cast<unsigned long long>(dropped));
  }
};

// Each call's time as its caller sees it (the standard-error line included).
Waits timed_calls() {
  constexpr int kThreads = 4;
  constexpr int kPerThread = 100'000;
  std::vector<std::vector<double>> waits(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &waits] {
      auto& w = waits[t];
      w.reserve(kPerThread);
      for (int n = 0; n < kPerThread; ++n) {
        const auto a = steady_clock::now();
        log_line(t, n);
        w.push_back(duration<double, std::micro>(steady_clock::now() - a).count());
      }
    });
  }
  for (auto& th : threads) th.join();
  Waits all;
  for (auto& w : waits) all.us.insert(all.us.end(), w.begin(), w.end());
  return all;
}

void caller_waits(const std::filesystem::path& dir, std::FILE* devnull) {
  {
    LogGuard guard = install(dir, devnull, nullptr, vorlo::log::kQueueLines);
    timed_calls().print("queue with room", guard.dropped());
  }
  constexpr std::size_t kQueue = 1000;
  auto sink = std::make_shared<StalledSink>();
  LogGuard guard = install(dir, devnull, sink, kQueue);
  while (guard.dropped() == 0) log_line(0, 0);  // the writer is stalled and the queue is full
  const auto before = guard.dropped();
  timed_calls().print("queue full", guard.dropped() - before);
  sink->release();
}

}  // namespace

int main() {
  std::random_device rd;
  const auto dir = std::filesystem::temp_directory_path() / ("vorlo-log-bench-" + std::to_string(rd()));
  std::FILE* devnull = std::fopen("/dev/null", "w");
  if (!devnull) return 1;
  // Standard error goes to /dev/null so that the numbers show the pipeline, not the terminal.
  throughput(dir, devnull);
  caller_waits(dir, devnull);
  std::fclose(devnull);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}
