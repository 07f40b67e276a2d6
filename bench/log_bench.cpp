// Logging throughput and what a call costs its caller.
//
// throughput: four threads log 250,000 lines each as fast as they can into the real daily file
// (standard error goes to /dev/null, so the numbers show the pipeline, not a terminal). Reports
// the callers' rate, the rate at which lines reached the file (its lines counted after the last
// one is written), the lines dropped, and each call's time as its caller sees it.
// queue_full: the writer is held up by a standard error nobody reads, so the queue fills; then
// the same four threads log again: every line is dropped, and no call may wait for the writer.
//
// The CPU time of the whole process and the writer thread's time on a core and waiting for one
// (from the scheduler's own accounting) show what the work costs apart from a busy machine.
// floor: the same four threads time an empty call: what the machine itself adds to a call's time
// (a thread that the scheduler takes off its core in the middle of a call), for comparison.
//
// One line per scenario, as name=value pairs (bench/log_compare.sh reads them).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include "log/log.hpp"

namespace {

using namespace std::chrono;
using vorlo::log::Filter;
using vorlo::log::LogGuard;

constexpr std::string_view kTarget = "vorlo_wallet_desktop_lib::session";
constexpr int kThreads = 4;

LogGuard install(const std::filesystem::path& dir, std::FILE* err, std::size_t queue_lines) {
  auto guard = vorlo::log::init_logging(dir, {.filter = Filter::info(), .queue_lines = queue_lines, .err = err});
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

struct Calls {
  std::vector<double> us;  // each call's time, sorted
  double wall_s = 0;       // first call to last return

  double at(double q) const { return us[std::min(us.size() - 1, static_cast<std::size_t>(q * double(us.size())))]; }
};

// Every thread makes `per_thread` calls of `call(thread, n)`, timing each.
template <class Call>
Calls timed_calls(int per_thread, Call call) {
  std::vector<std::vector<double>> waits(kThreads);
  for (auto& w : waits) w.reserve(static_cast<std::size_t>(per_thread));
  std::vector<std::thread> threads;
  const auto start = steady_clock::now();
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, per_thread, &call, &w = waits[t]] {
      for (int n = 0; n < per_thread; ++n) {
        const auto a = steady_clock::now();
        call(t, n);
        w.push_back(duration<double, std::micro>(steady_clock::now() - a).count());
      }
    });
  }
  for (auto& th : threads) th.join();
  Calls calls;
  calls.wall_s = duration<double>(steady_clock::now() - start).count();
  for (auto& w : waits) calls.us.insert(calls.us.end(), w.begin(), w.end());
  std::sort(calls.us.begin(), calls.us.end());
  return calls;
}

double process_cpu_s() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The writer thread's nanoseconds on a core and waiting in the run queue, by its thread name.
std::pair<double, double> writer_sched_ns() {
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(e.path() / "comm");
    std::string name;
    std::getline(comm, name);
    if (name != "log-writer") continue;
    std::ifstream stat(e.path() / "schedstat");
    double run = 0, wait = 0;
    stat >> run >> wait;
    return {run, wait};
  }
  return {0, 0};
}

std::uint64_t count_file_lines(const std::filesystem::path& dir) {
  std::uint64_t lines = 0;
  std::vector<char> buf(1 << 20);
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    std::ifstream in(e.path(), std::ios::binary);
    while (in.read(buf.data(), static_cast<std::streamsize>(buf.size())) || in.gcount() > 0) {
      lines += static_cast<std::uint64_t>(std::count(buf.data(), buf.data() + in.gcount(), '\n'));
    }
  }
  return lines;
}

void throughput(const std::filesystem::path& dir, std::FILE* devnull) {
  constexpr int kPerThread = 250'000;
  std::filesystem::remove_all(dir);
  LogGuard guard = install(dir, devnull, vorlo::log::kQueueLines);
  const auto writer_before = writer_sched_ns();
  const double cpu_before = process_cpu_s();
  const auto start = steady_clock::now();
  const Calls calls = timed_calls(kPerThread, log_line);
  guard.flush();
  const double drained_s = duration<double>(steady_clock::now() - start).count();
  const double cpu_s = process_cpu_s() - cpu_before;
  const auto writer_after = writer_sched_ns();
  const auto dropped = guard.dropped();
  guard = LogGuard();
  const auto file_lines = count_file_lines(dir);
  const double total = double(kThreads) * kPerThread;
  std::printf("throughput threads=%d lines=%.0f enqueued_per_s=%.0f written_per_s=%.0f file_lines=%llu dropped=%llu "
              "lost=%lld call_p50_us=%.2f call_p99_us=%.2f call_p999_us=%.2f call_max_us=%.1f cpu_ns_per_line=%.0f "
              "writer_cpu_ms=%.1f writer_runqueue_ms=%.1f\n",
              kThreads, total, (total - double(dropped)) / calls.wall_s, double(file_lines) / drained_s,
              static_cast<unsigned long long>(file_lines), static_cast<unsigned long long>(dropped),
              static_cast<long long>(total) - static_cast<long long>(dropped) - static_cast<long long>(file_lines),
              calls.at(0.5), calls.at(0.99), calls.at(0.999), calls.us.back(), cpu_s * 1e9 / total,
              (writer_after.first - writer_before.first) / 1e6, (writer_after.second - writer_before.second) / 1e6);
}

void queue_full(const std::filesystem::path& dir) {
  constexpr std::size_t kQueue = 1000;
  constexpr int kPerThread = 100'000;
  std::filesystem::remove_all(dir);
  int fds[2];
  if (::pipe(fds) != 0) std::exit(1);
  ::fcntl(fds[1], F_SETFL, O_NONBLOCK);
  const std::string filler(4096, 'x');
  while (::write(fds[1], filler.data(), filler.size()) > 0) {
  }
  ::fcntl(fds[1], F_SETFL, 0);  // full: the writer's next write to it blocks
  std::FILE* err = ::fdopen(fds[1], "w");
  LogGuard guard = install(dir, err, kQueue);
  // The writer is stuck on its first batch and the queue is full once a line is dropped after it
  // had time to take that batch.
  while (guard.dropped() == 0) log_line(0, 0);
  std::this_thread::sleep_for(milliseconds(100));
  for (const auto first = guard.dropped(); guard.dropped() == first;) log_line(0, 0);
  const auto before = guard.dropped();
  const Calls calls = timed_calls(kPerThread, log_line);
  const auto dropped = guard.dropped() - before;
  std::thread reader([fd = fds[0]] {
    char buf[65536];
    while (::read(fd, buf, sizeof buf) > 0) {
    }
  });
  guard = LogGuard();
  std::fclose(err);
  reader.join();
  ::close(fds[0]);
  std::printf("queue_full threads=%d calls=%zu dropped=%llu call_p50_us=%.2f call_p99_us=%.2f call_p999_us=%.2f "
              "call_max_us=%.1f\n",
              kThreads, calls.us.size(), static_cast<unsigned long long>(dropped), calls.at(0.5), calls.at(0.99),
              calls.at(0.999), calls.us.back());
}

void floor() {
  constexpr int kPerThread = 250'000;
  const Calls calls = timed_calls(kPerThread, [](int, int n) { asm volatile("" : : "r"(n) : "memory"); });
  std::printf("floor threads=%d calls=%zu call_p50_us=%.2f call_p99_us=%.2f call_p999_us=%.2f call_max_us=%.1f\n",
              kThreads, calls.us.size(), calls.at(0.5), calls.at(0.99), calls.at(0.999), calls.us.back());
}

}  // namespace

int main() {
  std::random_device rd;
  const auto dir = std::filesystem::temp_directory_path() / ("vorlo-log-bench-" + std::to_string(rd()));
  std::FILE* devnull = std::fopen("/dev/null", "w");
  if (!devnull) return 1;
  throughput(dir, devnull);
  queue_full(dir);
  floor();
  std::fclose(devnull);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}
