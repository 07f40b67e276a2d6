/*
 * Tests logging from the filter and the line format up to the whole pipeline that `init_logging`
 * installs. A log call is filtered, stamped and queued on the caller's thread; one writer thread
 * then takes the queue in batches and writes them to standard error and to the file of each line's
 * day. Since the pipeline is global to the process, each test holds its guard and drops it before
 * the next installs one. `HeldSink` and `FullPipe` hold the writer still, so that queueing,
 * dropping and batching can be checked without relying on timing. Output is read only after a
 * flush or after the guard is gone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <future>
#include <mutex>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <glib.h>

#include "log/log.hpp"
#include "temp_home.hpp"

namespace vorlo::log {
namespace {

using namespace std::chrono_literals;
using std::chrono::sys_days;

constexpr std::string_view kCore = "vorlo_wallet_desktop_lib";
// Lies under `kCore` by its `::` path, so a directive for `kCore` covers it unless a longer one
// names it.
constexpr std::string_view kIpc = "vorlo_wallet_desktop_lib::ipc";

// Read as binary so the bytes compare exactly. A file that cannot be opened gives an empty string,
// which then fails the caller's comparison.
std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Reads back what was written to a `tmpfile`. The flush and rewind are required when a stream
// turns from writing to reading; call it once the writer is idle, as it moves the shared position.
std::string read_stream(std::FILE* f) {
  std::fflush(f);
  std::rewind(f);
  std::string out;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
  return out;
}

SystemClock::time_point at(sys_days day, std::chrono::microseconds since_midnight) { return day + since_midnight; }

TEST(LogFilter, Directives) {
  struct Case {
    std::string directives;
    Level level;
    std::string_view target;
    bool allowed;
  } cases[] = {
      {"info", Level::Info, kIpc, true},
      {"info", Level::Debug, kCore, false},
      {"info", Level::Error, "other", true},
      // The core's DEBUG lines pass; other targets only from WARN.
      {"vorlo_wallet_desktop_lib=debug,warn", Level::Debug, kCore, true},
      {"vorlo_wallet_desktop_lib=debug,warn", Level::Debug, kIpc, true},
      {"vorlo_wallet_desktop_lib=debug,warn", Level::Trace, kIpc, false},
      {"vorlo_wallet_desktop_lib=debug,warn", Level::Info, "hyper::client", false},
      {"vorlo_wallet_desktop_lib=debug,warn", Level::Warn, "hyper::client", true},
      // Targets match whole module names, and the most specific directive wins either way round.
      {"vorlo_wallet_desktop_lib=debug", Level::Debug, "vorlo_wallet_desktop_libx", false},
      {"vorlo_wallet_desktop_lib::ipc=error,vorlo_wallet_desktop_lib=debug", Level::Warn, kIpc, false},
      {"vorlo_wallet_desktop_lib::ipc=error,vorlo_wallet_desktop_lib=debug", Level::Debug, "vorlo_wallet_desktop_lib::ws", true},
      {"warn,info", Level::Info, kCore, true},
      {"vorlo_wallet_desktop_lib", Level::Trace, kIpc, true},
      {"vorlo_wallet_desktop_lib=off,info", Level::Error, kCore, false},
      {"DEBUG", Level::Debug, kCore, true},
      {",,info,", Level::Info, kCore, true},
      {"4", Level::Debug, kCore, true},
      // No directives: only errors.
      {"", Level::Warn, kCore, false},
      {"", Level::Error, kCore, true},
  };
  for (const auto& c : cases) {
    auto f = Filter::parse(c.directives);
    ASSERT_TRUE(f) << c.directives;
    EXPECT_EQ(f->allows(c.level, c.target), c.allowed) << c.directives << " / " << c.target;
  }
  // An unknown level, an empty target, a second `=`, a space in the target and an empty level. The
  // last differs from a target without any `=`, which is valid above and lets everything through.
  for (std::string bad : {"info,vorlo_wallet_desktop_lib=loud", "=debug", "a=b=c", "a b=info", "vorlo_wallet_desktop_lib="}) {
    EXPECT_FALSE(Filter::parse(bad)) << bad;
  }
}

// An unset or invalid `VORLO_LOG` falls back to plain "info" and keeps no part of the value: with
// "error,...=loud" an INFO line still passes, which "error" alone would have stopped.
TEST(LogFilter, FromEnvironment) {
  testing::TempHome home;
  struct Case {
    std::optional<std::string> value;
    Level level;
    std::string_view target;
    bool allowed;
  } cases[] = {
      {std::nullopt, Level::Info, kIpc, true},
      {std::nullopt, Level::Debug, kCore, false},
      {"vorlo_wallet_desktop_lib=debug,warn", Level::Debug, kCore, true},
      // One invalid directive rejects the whole value: plain "info".
      {"info,vorlo_wallet_desktop_lib=loud", Level::Info, "other", true},
      {"error,vorlo_wallet_desktop_lib=loud", Level::Info, "other", true},
      {"error,vorlo_wallet_desktop_lib=loud", Level::Debug, kCore, false},
      {std::string("debug,\xff"), Level::Debug, kCore, false},
  };
  for (const auto& c : cases) {
    // `nullopt` takes the variable out of the environment, which is not the same as setting it to
    // an empty string.
    home.set("VORLO_LOG", c.value);
    EXPECT_EQ(Filter::from_env().allows(c.level, c.target), c.allowed) << c.value.value_or("(unset)");
  }
}

TEST(LogFile, NamedByUtcDay) {
  const sys_days day = std::chrono::year{2025} / 3 / 7;
  EXPECT_EQ(log_file_name(at(day, 0us)), "vorlo-wallet-desktop.log.2025-03-07");
  // The last microsecond still belongs to its day; exactly 24 h is already the next one.
  EXPECT_EQ(log_file_name(at(day, 24h - 1us)), "vorlo-wallet-desktop.log.2025-03-07");
  EXPECT_EQ(log_file_name(at(day, 24h)), "vorlo-wallet-desktop.log.2025-03-08");
}

TEST(LogLine, Layout) {
  const sys_days day = std::chrono::year{2025} / 3 / 7;
  auto t = at(day, 10h + 11min + 12s + 123456us);
  // The level is right-aligned to five characters, hence two spaces before INFO and one before
  // ERROR. The fraction has six digits even when it is zero.
  EXPECT_EQ(format_line(t, Level::Info, kCore, "başlıyor", {{"api_base", "https://h/api/v2"}, {"build", "qa"}}),
            "2025-03-07T10:11:12.123456Z  INFO vorlo_wallet_desktop_lib: başlıyor api_base=https://h/api/v2 build=qa");
  EXPECT_EQ(format_line(at(day, 0us), Level::Error, kIpc, "x", {}),
            "2025-03-07T00:00:00.000000Z ERROR vorlo_wallet_desktop_lib::ipc: x");
}

TEST(LogLine, ValuesCannotStartANewLine) {
  const sys_days day = std::chrono::year{2025} / 3 / 7;
  auto line = format_line(at(day, 0us), Level::Info, kIpc, "a\nb",
                          {{"path", "/x\n2025-03-07T00:00:00.000000Z ERROR forged: y\r\x01\x7f"}, {"tab", "a\tb"}});
  EXPECT_EQ(line,
            "2025-03-07T00:00:00.000000Z  INFO vorlo_wallet_desktop_lib::ipc: a\\nb "
            "path=/x\\n2025-03-07T00:00:00.000000Z ERROR forged: y\\r\\u{1}\\u{7f} tab=a\tb");
  EXPECT_EQ(line.find('\n'), std::string::npos);
}

// A clock the test moves by hand.
struct ManualClock {
  // Atomic because logging threads may read the time while the test sets it.
  std::shared_ptr<std::atomic<SystemClock::time_point>> now =
      std::make_shared<std::atomic<SystemClock::time_point>>();
  ClockFn fn() const {
    // The function holds its own share of the time, so a copy kept by the pipeline stays valid
    // even if it outlives the `ManualClock`.
    return [n = now] { return n->load(); };
  }
};

TEST(LogPipeline, WritesFilteredLinesToStderrAndFileWithoutColour) {
  testing::TempHome home;
  home.set("VORLO_LOG", std::nullopt);
  home.set("NO_COLOR", std::nullopt);
  const sys_days day = std::chrono::year{2026} / 12 / 15;
  ManualClock clock;
  clock.now->store(at(day, 8h + 500ms));
  std::FILE* err = std::tmpfile();
  ASSERT_NE(err, nullptr);
  Capture capture;
  {
    auto guard = init_logging(home.log_dir(), {.clock = clock.fn(), .err = err});
    ASSERT_TRUE(guard.ok()) << guard.error();
    // A good result can still be empty, when another pipeline is already installed, so success
    // alone does not prove that this one is running.
    ASSERT_TRUE(guard->has_value());
    EXPECT_TRUE(enabled(Level::Warn, kIpc));

    // With `VORLO_LOG` unset the filter is "info": this line reaches neither output, which is why
    // three lines are expected from four calls.
    debug("vorlo_wallet_desktop_lib::session", "oturum silme denemesi", {{"status", 500}});
    info(kCore, "başlıyor", {{"api_base", "http://127.0.0.1:1/api/v2"}, {"build", "qa"}});
    warn(kIpc, "komut bu pencereden reddedildi", {{"label", "tray"}});
    error("vorlo_wallet_desktop_lib::ws", "akış hatası", {{"retry", true}});
    (*guard)->flush();

    // Readable at this point only because of the flush: the log calls just queue their lines, and
    // the writer thread writes them later.
    const std::string file = read_file(home.log_dir() / "vorlo-wallet-desktop.log.2026-12-15");
    const std::string expected =
        "2026-12-15T08:00:00.500000Z  INFO vorlo_wallet_desktop_lib: başlıyor api_base=http://127.0.0.1:1/api/v2 build=qa\n"
        "2026-12-15T08:00:00.500000Z  WARN vorlo_wallet_desktop_lib::ipc: komut bu pencereden reddedildi label=tray\n"
        "2026-12-15T08:00:00.500000Z ERROR vorlo_wallet_desktop_lib::ws: akış hatası retry=true\n";
    EXPECT_EQ(file, expected);
    EXPECT_EQ(read_stream(err), expected);
    EXPECT_EQ(file.find('\x1b'), std::string::npos);
  }
  // The capturing sink sees the filtered DEBUG record too.
  EXPECT_EQ(capture.count("oturum silme denemesi"), 1u);
  std::fclose(err);
}

// The log is the user's alone whatever the process mask: a new folder 0700 and new files 0600,
// and what an earlier run left open to others is closed.
TEST(LogPipeline, FolderAndFilesAreTheUsersAlone) {
  // A missing path gives -1, which matches no mode. The 07777 mask keeps the set-id and sticky
  // bits, so a stray one fails the comparison too.
  auto mode = [](const std::filesystem::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
  };
  const sys_days day = std::chrono::year{2026} / 12 / 15;
  const std::string name = "vorlo-wallet-desktop.log.2026-12-15";
  // With no mask to help, a folder or file made with default modes would come out as 0777 or 0666.
  // The mask belongs to the whole process, so it is put back at the end.
  const mode_t mask = ::umask(0);
  for (bool earlier_run : {false, true}) {
    testing::TempHome home;
    if (earlier_run) {
      std::filesystem::create_directories(home.log_dir());
      ::chmod(home.log_dir().c_str(), 0755);
      // The temporary stream closes at the end of this statement, so the file exists with its
      // content before its mode is changed.
      std::ofstream(home.log_dir() / name) << "old\n";
      ::chmod((home.log_dir() / name).c_str(), 0644);
    }
    ManualClock clock;
    clock.now->store(at(day, 1h));
    std::FILE* err = std::tmpfile();
    {
      auto guard = init_logging(home.log_dir(), {.filter = Filter::info(), .clock = clock.fn(), .err = err});
      ASSERT_TRUE(guard.ok() && guard->has_value());
      info(kCore, "başlıyor");
    }
    // Checked after the guard is gone, when the queued line has been written and the file surely
    // exists.
    EXPECT_EQ(mode(home.log_dir()), 0700) << earlier_run;
    EXPECT_EQ(mode(home.log_dir() / name), 0600) << earlier_run;
    EXPECT_NE(read_file(home.log_dir() / name).find("başlıyor"), std::string::npos);
    std::fclose(err);
  }
  ::umask(mask);
}

TEST(LogPipeline, LinesAfterMidnightGoToTheNextDaysFile) {
  testing::TempHome home;
  const sys_days day = std::chrono::year{2026} / 12 / 31;
  ManualClock clock;
  // One microsecond before the year ends, so the next step changes day, month and year together.
  clock.now->store(at(day, 24h - 1us));
  std::FILE* err = std::tmpfile();
  {
    auto guard = init_logging(home.log_dir(), {.filter = Filter::info(), .clock = clock.fn(), .err = err});
    ASSERT_TRUE(guard.ok() && guard->has_value());
    info(kCore, "önce");
    clock.now->store(at(day, 24h));
    info(kCore, "sonra");
  }  // dropping the guard writes what is queued
  auto files = std::vector<std::string>{};
  for (auto& e : std::filesystem::directory_iterator(home.log_dir())) files.push_back(e.path().filename().string());
  // A directory lists its entries in no fixed order. The ISO dates at the end of the names make
  // sorting by name sort by day.
  std::sort(files.begin(), files.end());
  // Comparing the whole list also shows that no third file was made.
  EXPECT_EQ(files, (std::vector<std::string>{"vorlo-wallet-desktop.log.2026-12-31", "vorlo-wallet-desktop.log.2027-01-01"}));
  EXPECT_NE(read_file(home.log_dir() / files[0]).find("önce"), std::string::npos);
  EXPECT_EQ(read_file(home.log_dir() / files[0]).find("sonra"), std::string::npos);
  EXPECT_NE(read_file(home.log_dir() / files[1]).find("2027-01-01T00:00:00.000000Z  INFO vorlo_wallet_desktop_lib: sonra"),
            std::string::npos);
  std::fclose(err);
}

// A file output that holds the writer thread inside its first batch until released.
class HeldSink : public FileOutput {
 public:
  // Runs on the writer thread. Pieces are joined before splitting, so a line spread over several
  // of them is still recorded once; text after the last newline is not recorded.
  void write(std::span<const std::string_view> pieces, SystemClock::time_point) noexcept override {
    std::unique_lock lock(mutex_);
    std::string text;
    for (auto p : pieces) text += p;
    for (std::size_t start = 0, nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
      lines_.push_back(text.substr(start, nl - start));
    }
    // Count and lines are published before the wait, so the test can see that the writer has
    // arrived while it is still held.
    ++calls_;
    cv_.notify_all();
    // Waiting gives up the mutex, which lets the test call `lines`, `calls` and `release`
    // meanwhile. Once released, later batches pass without stopping.
    cv_.wait(lock, [&] { return released_; });
  }

  bool wait_for_lines(std::size_t n) {
    std::unique_lock lock(mutex_);
    // The time limit turns a pipeline that never writes into a failed test instead of a hang.
    return cv_.wait_for(lock, 10s, [&] { return lines_.size() >= n; });
  }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    cv_.notify_all();
  }
  // Answers a copy, because the writer may add lines as soon as the mutex is free.
  std::vector<std::string> lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  std::size_t calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  // Guards all the fields below, which the writer thread and the test both use.
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<std::string> lines_;
  std::size_t calls_ = 0;
  bool released_ = false;
};

// Standard error as a pipe that is full before the first line: the writer thread stays inside its
// first write until `drain` starts reading. `finish` closes the writing end and answers all the
// log text that came through.
class FullPipe {
 public:
  FullPipe() {
    int fds[2];
    if (::pipe(fds) != 0) std::abort();
    read_fd_ = fds[0];
    ::fcntl(fds[1], F_SETFL, O_NONBLOCK);
    const std::string filler(4096, 'x');
    // Non-blocking for the filling alone: the write fails once there is no room, which ends the
    // loop. Blocking mode is then restored, so that the log writer waits here instead of getting
    // an error.
    while (::write(fds[1], filler.data(), filler.size()) > 0) {
    }
    ::fcntl(fds[1], F_SETFL, 0);
    // From here the stream owns the writing end, and closing the stream closes the descriptor.
    err_ = ::fdopen(fds[1], "w");
  }
  ~FullPipe() {
    // Covers a test that returns early from an ASSERT: destroying a thread that was never joined
    // would end the process.
    if (reader_.joinable()) finish();
    if (err_) std::fclose(err_);
    ::close(read_fd_);
  }
  std::FILE* err() const { return err_; }
  // The reader runs until the writing end is closed. Until it is joined, `text_` belongs to that
  // thread.
  void drain() {
    reader_ = std::thread([this] {
      char buf[65536];
      for (ssize_t n; (n = ::read(read_fd_, buf, sizeof buf)) > 0;) text_.append(buf, static_cast<std::size_t>(n));
    });
  }
  // After the pipeline that wrote to it is gone.
  std::string finish() {
    // The order matters: closing gives the reader its end of file, without which the join would
    // never return, and only after the join may `text_` be read. The exchange leaves null behind,
    // so the destructor does not close the stream twice.
    std::fclose(std::exchange(err_, nullptr));
    reader_.join();
    // Skips the filler up to the first character that is not an x; log lines begin with a digit,
    // so none of their text is lost. If nothing but filler came, the `min` turns `npos` into the
    // length and the answer is empty, where `substr` would have thrown.
    return text_.substr(std::min(text_.find_first_not_of('x'), text_.size()));
  }

 private:
  int read_fd_ = -1;
  std::FILE* err_ = nullptr;
  std::thread reader_;
  std::string text_;
};

// Text after the last newline is left out: "a\nb" gives just "a". A cut-off last line therefore
// shows up as a missing one.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> out;
  for (std::size_t start = 0, nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
    out.push_back(text.substr(start, nl - start));
  }
  return out;
}

TEST(LogPipeline, FullQueueDropsNewLinesWithoutBlocking) {
  testing::TempHome home;
  auto sink = std::make_shared<HeldSink>();
  std::FILE* err = std::tmpfile();
  // The sink takes the place of the day file, and a queue of three lines makes the overflow small
  // enough to count by hand.
  auto guard = init_logging(home.log_dir(), {.filter = Filter::info(), .queue_lines = 3, .err = err, .file_sink = sink});
  ASSERT_TRUE(guard.ok() && guard->has_value());
  LogGuard g = std::move(**guard);
  // A destructor, so the writer is let go even when an ASSERT leaves the test early.
  struct Release {
    std::shared_ptr<HeldSink> sink;
    ~Release() { sink->release(); }
  } release_on_exit{sink};  // dropped before the guard, which waits for the writer

  info(kCore, "line", {{"n", 0}});
  ASSERT_TRUE(sink->wait_for_lines(1));  // the writer is now stuck inside line 0
  // Three lines fill the queue; the next two are dropped. None of the calls may wait for the file.
  auto calls = std::async(std::launch::async, [] {
    for (int n = 1; n <= 5; ++n) info(kCore, "line", {{"n", n}});
  });
  ASSERT_EQ(calls.wait_for(10s), std::future_status::ready) << "a log call blocked on the full queue";
  EXPECT_EQ(g.dropped(), 2u);

  sink->release();
  g.flush();
  auto lines = sink->lines();
  ASSERT_EQ(lines.size(), 4u);
  // Ending at n=3 shows that a full queue turns away the newest lines and keeps those already
  // waiting.
  EXPECT_NE(lines.back().find("line n=3"), std::string::npos);
  // Standard error gets the same lines, in the same order; the dropped ones are in neither.
  std::string file_text;
  // The sink strips the newlines, so they are put back before comparing with the raw stream.
  for (const auto& l : lines) file_text += l + "\n";
  EXPECT_EQ(read_stream(err), file_text);
  std::fclose(err);
}

// Standard error that does not take lines (a full pipe nobody reads) never holds up a caller:
// the writer thread writes it, and both outputs get the same lines in the same order.
TEST(LogPipeline, CallersNeverWriteStandardErrorThemselves) {
  testing::TempHome home;
  FullPipe pipe;
  auto guard = init_logging(home.log_dir(), {.filter = Filter::info(), .err = pipe.err()});
  ASSERT_TRUE(guard.ok() && guard->has_value());
  LogGuard g = std::move(**guard);
  constexpr int kThreads = 4, kLines = 500;
  auto calls = std::async(std::launch::async, [] {
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([t] {
        for (int n = 0; n < kLines; ++n) info(kCore, "satır", {{"t", t}, {"n", n}});
      });
    }
    for (auto& th : threads) th.join();
  });
  // Only noted here and asserted after the drain. Leaving the test now would wait in the future's
  // destructor for callers that might themselves be waiting on the full pipe.
  const bool returned = calls.wait_for(10s) == std::future_status::ready;
  pipe.drain();  // now the writer can finish
  ASSERT_TRUE(returned) << "a log call waited for standard error";
  calls.wait();
  g.flush();
  EXPECT_EQ(g.dropped(), 0u);
  // Replacing the guard takes the pipeline down, so nothing can still be writing to the stream
  // that `finish` closes next.
  g = LogGuard();
  const std::string err_text = pipe.finish();
  // No clock was passed in, so the file carries the name of the current UTC day.
  const std::string file = read_file(home.log_dir() / log_file_name(SystemClock::now()));
  EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), kThreads * kLines);
  EXPECT_EQ(err_text, file);
}

// Lines that pile up behind a busy writer are written as one batch: each thread's lines keep
// their order, every line arrives whole (one longer than the writer's buffers too), and standard
// error and the file get the same text.
TEST(LogPipeline, ABatchKeepsEachThreadsOrderAndBothOutputsAgree) {
  testing::TempHome home;
  FullPipe pipe;
  auto guard = init_logging(home.log_dir(), {.filter = Filter::info(), .err = pipe.err()});
  ASSERT_TRUE(guard.ok() && guard->has_value());
  LogGuard g = std::move(**guard);
  // Sent first to keep the writer busy: it stays in the full pipe with this line while the others
  // pile up behind it.
  info(kCore, "ilk");
  constexpr int kThreads = 4, kLines = 5000;
  const std::string long_value(200 * 1024, 'v');
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &long_value] {
      for (int n = 0; n < kLines; ++n) {
        // An extra line of 200 KiB from thread 0, placed before its n=2500 so that short lines
        // surround it in the batch.
        if (t == 0 && n == kLines / 2) info(kCore, "uzun", {{"v", long_value}});
        info(kCore, "satır", {{"t", t}, {"n", n}});
      }
    });
  }
  for (auto& th : threads) th.join();
  pipe.drain();
  g.flush();
  EXPECT_EQ(g.dropped(), 0u);
  g = LogGuard();
  const std::string err_text = pipe.finish();
  const std::string file = read_file(home.log_dir() / log_file_name(SystemClock::now()));
  EXPECT_EQ(err_text, file);
  const auto lines = split_lines(file);
  // The first line, the long one, and 4 times 5000 short ones.
  ASSERT_EQ(lines.size(), 2u + kThreads * kLines);
  EXPECT_NE(lines[0].find(": ilk"), std::string::npos);
  // The next `n` expected from each thread. Lines of different threads may mix freely; only the
  // order within one thread is fixed.
  int next[kThreads] = {};
  int long_lines = 0;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const auto& line = lines[i];
    // Each line begins with its year, so a line torn apart or joined in the middle of another
    // would be noticed.
    ASSERT_EQ(line.rfind("20", 0), 0u) << "line " << i << " does not start with its time stamp";
    if (line.find(": uzun v=") != std::string::npos) {
      // The line must end exactly where the value does: the 3 characters of " v=" and then 204800
      // more, with nothing cut off or added.
      EXPECT_EQ(line.size(), line.find(" v=") + 3 + long_value.size());
      ++long_lines;
      continue;
    }
    int t = -1, n = -1;
    ASSERT_EQ(std::sscanf(line.c_str() + line.find(" t="), " t=%d n=%d", &t, &n), 2) << line;
    ASSERT_TRUE(t >= 0 && t < kThreads) << line;
    EXPECT_EQ(n, next[t]) << "thread " << t << " out of order";
    next[t] = n + 1;
  }
  EXPECT_EQ(long_lines, 1);
}

// Lines still queued when the guard goes are all written, whatever the writer was doing.
TEST(LogPipeline, DroppingTheGuardWritesEveryQueuedLine) {
  testing::TempHome home;
  FullPipe pipe;
  std::uint64_t dropped = 0;
  {
    auto guard = init_logging(home.log_dir(), {.filter = Filter::info(), .err = pipe.err()});
    ASSERT_TRUE(guard.ok() && guard->has_value());
    // All 20000 lines have to fit the default queue, because the writer cannot get past the full
    // pipe while they are being logged.
    for (int n = 0; n < 20000; ++n) info(kCore, "satır", {{"n", n}});
    dropped = (*guard)->dropped();
    // Must start before the block ends: the guard's destructor waits for the writer, and the
    // writer waits for someone to read the pipe.
    pipe.drain();
  }  // no flush: the guard alone has to get them out
  EXPECT_EQ(dropped, 0u);
  const std::string file = read_file(home.log_dir() / log_file_name(SystemClock::now()));
  const auto lines = split_lines(file);
  ASSERT_EQ(lines.size(), 20000u);
  // The count and the last number together show that the tail of the queue was not lost.
  EXPECT_NE(lines.back().find("satır n=19999"), std::string::npos);
  EXPECT_EQ(pipe.finish(), file);
}

// Concurrent callers against a held writer: exactly the lines beyond the queue's size are
// dropped, none before it is full.
TEST(LogPipeline, DropsOnlyWhatDoesNotFitTheQueue) {
  testing::TempHome home;
  auto sink = std::make_shared<HeldSink>();
  std::FILE* err = std::tmpfile();
  constexpr std::size_t kQueue = 1000;
  auto guard = init_logging(home.log_dir(), {.filter = Filter::info(), .queue_lines = kQueue, .err = err, .file_sink = sink});
  ASSERT_TRUE(guard.ok() && guard->has_value());
  LogGuard g = std::move(**guard);
  struct Release {
    std::shared_ptr<HeldSink> sink;
    ~Release() { sink->release(); }
  } release_on_exit{sink};

  info(kCore, "ilk");
  // Once the sink has the first line it no longer takes a place in the queue, so all 1000 places
  // are free for the threads.
  ASSERT_TRUE(sink->wait_for_lines(1));
  constexpr int kThreads = 4, kLines = 400;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int n = 0; n < kLines; ++n) info(kCore, "satır", {{"t", t}, {"n", n}});
    });
  }
  for (auto& th : threads) th.join();
  // 4 times 400 calls are 1600 lines for 1000 places, so 600 are dropped. Which ones depends on
  // how the threads race, but not how many.
  EXPECT_EQ(g.dropped(), kThreads * kLines - kQueue);
  sink->release();
  g.flush();
  // The line that held the writer and the 1000 that were queued.
  EXPECT_EQ(sink->lines().size(), 1 + kQueue);
  EXPECT_EQ(sink->calls(), 2u);  // the first line, then the whole queue at once
  EXPECT_EQ(split_lines(read_stream(err)), sink->lines());
  std::fclose(err);
}

// One batch across midnight, with lines stamped just before it arriving after ones stamped just
// after (as racing threads may): each line goes to the file of its own day, in queue order.
TEST(LogPipeline, ABatchAcrossMidnightIsSplitByDay) {
  testing::TempHome home;
  const sys_days day = std::chrono::year{2026} / 12 / 31;
  ManualClock clock;
  clock.now->store(at(day, 24h - 2us));
  FullPipe pipe;
  {
    auto guard = init_logging(home.log_dir(), {.filter = Filter::info(), .clock = clock.fn(), .err = pipe.err()});
    ASSERT_TRUE(guard.ok() && guard->has_value());
    info(kCore, "ilk");  // the writer is now stuck with this one; the rest make one batch
    const std::pair<std::chrono::microseconds, const char*> lines[] = {
        {24h - 1us, "a1"}, {24h, "b1"}, {24h - 1us, "a2"}, {24h + 1us, "b2"}, {24h + 2us, "b3"}};
    for (auto [when, text] : lines) {
      // Set before each call because a line is stamped when it is logged. The writer is held until
      // the drain, so stamps taken at writing time would put all these lines in one day.
      clock.now->store(at(day, when));
      info(kCore, text);
    }
    pipe.drain();
  }
  auto messages = [&](const char* name) {
    std::vector<std::string> out;
    // These lines have no fields, so the text after the last space is the message.
    for (const auto& l : split_lines(read_file(home.log_dir() / name))) out.push_back(l.substr(l.rfind(' ') + 1));
    return out;
  };
  // a2 was queued after b1, yet it goes back to the old day's file: the day comes from the line's
  // own stamp, not from its place in the queue.
  EXPECT_EQ(messages("vorlo-wallet-desktop.log.2026-12-31"), (std::vector<std::string>{"ilk", "a1", "a2"}));
  EXPECT_EQ(messages("vorlo-wallet-desktop.log.2027-01-01"), (std::vector<std::string>{"b1", "b2", "b3"}));
  const auto err_lines = split_lines(pipe.finish());
  ASSERT_EQ(err_lines.size(), 6u);
  // Standard error is not split by day, so it keeps the queue's order, with b1 between a1 and a2.
  EXPECT_NE(err_lines[1].find("a1"), std::string::npos);
  EXPECT_NE(err_lines[2].find("b1"), std::string::npos);
}

TEST(LogPipeline, InstalledOnceUntilTheGuardIsDropped) {
  testing::TempHome home;
  std::FILE* err = std::tmpfile();
  {
    auto first = init_logging(home.log_dir(), {.filter = Filter::info(), .err = err});
    ASSERT_TRUE(first.ok() && first->has_value());
    // A second installation is not an error: the result is good but holds no guard, and the first
    // pipeline stays in place.
    auto second = init_logging(home.root() / "other", {.filter = Filter::info(), .err = err});
    ASSERT_TRUE(second.ok());
    EXPECT_FALSE(second->has_value());
    EXPECT_FALSE(enabled(Level::Debug, kCore));
  }
  // With the guard gone and no `Capture` alive, even errors have nowhere to go. `enabled` says so,
  // and a new pipeline can be installed.
  EXPECT_FALSE(enabled(Level::Error, kCore));
  auto again = init_logging(home.log_dir(), {.filter = Filter::info(), .err = err});
  ASSERT_TRUE(again.ok());
  EXPECT_TRUE(again->has_value());
  std::fclose(err);
}

TEST(LogPipeline, UnopenableFolderFails) {
  testing::TempHome home;
  std::ofstream(home.root() / "plain") << "x";
  // The parent is a plain file, so the folder cannot be created whatever rights the user running
  // the test has.
  auto guard = init_logging(home.root() / "plain" / "logs", {.filter = Filter::info()});
  ASSERT_FALSE(guard.ok());
  EXPECT_EQ(guard.error().rfind("initializing rolling file appender failed", 0), 0u) << guard.error();
  // A failed start leaves nothing half installed.
  EXPECT_FALSE(enabled(Level::Error, kCore));
}

TEST(LogPipeline, LibraryRecordsJoinUnderTheirDomain) {
  testing::TempHome home;
  ManualClock clock;
  clock.now->store(at(std::chrono::year{2026} / 1 / 2, 1h));
  std::FILE* err = std::tmpfile();
  // Outside the block, so its records can still be read after the guard is dropped.
  Capture capture;
  {
    auto guard = init_logging(home.log_dir(), {.filter = Filter::info(), .clock = clock.fn(), .err = err});
    ASSERT_TRUE(guard.ok() && guard->has_value());
    // GLib formats the message itself, and its log domain "Gtk" becomes the target of the line.
    g_log("Gtk", G_LOG_LEVEL_WARNING, "widget %s is gone", "x");
    g_log("Gtk", G_LOG_LEVEL_DEBUG, "a detail");
  }
  const std::string file = read_file(home.log_dir() / "vorlo-wallet-desktop.log.2026-01-02");
  EXPECT_EQ(file, "2026-01-02T01:00:00.000000Z  WARN Gtk: widget x is gone\n");
  auto records = capture.records();
  // Both records reach the capture while the file holds just the warning: the "info" filter
  // applies to the written outputs, not to a `Capture`.
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1].level, Level::Debug);
  EXPECT_EQ(records[1].target, "Gtk");
  std::fclose(err);
}

}  // namespace
}  // namespace vorlo::log
