#pragma once
// Structured logging: a level, a target named after the module, a Turkish message and named fields.
// A log call never throws and never blocks on I/O.
//
// Once `init_logging` has installed the pipeline, every record that passes the filter is formatted
// as one line on the logging thread and copied into the queue; a single writer thread takes the
// whole queue at once and writes it to standard error and to the daily file, one write per output,
// in queue order. A call takes no lock that another thread holds for longer than a line's copy.
// Sinks registered here (log::Capture) see every record, filtered or not, on the logging thread.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/expected.hpp"

namespace vorlo::log {

enum class Level : std::uint8_t { Trace = 0, Debug = 1, Info = 2, Warn = 3, Error = 4 };

inline constexpr std::string_view kRoot = "vorlo_wallet_desktop_lib";

struct Field {
  std::string_view name;
  std::string value;

  Field(std::string_view n, std::string v) : name(n), value(std::move(v)) {}
  Field(std::string_view n, std::string_view v) : name(n), value(v) {}
  Field(std::string_view n, const char* v) : name(n), value(v) {}
  template <class T>
    requires std::is_arithmetic_v<T>
  Field(std::string_view n, T v) : name(n), value(to_text(v)) {}

 private:
  template <class T>
  static std::string to_text(T v) {
    if constexpr (std::is_same_v<T, bool>) {
      return v ? "true" : "false";
    } else {
      return std::to_string(v);
    }
  }
};

struct Record {
  Level level;
  std::string target;
  std::string message;
  std::vector<std::pair<std::string, std::string>> fields;

  const std::string* field(std::string_view name) const;
};

// Where records go once they pass the filter. Implementations must be thread-safe and not throw.
class Sink {
 public:
  virtual ~Sink() = default;
  virtual void write(const Record& record) noexcept = 0;
};

// Whether a record of this level and target reaches any output: a registered sink, or the
// installed pipeline's filter lets it through.
bool enabled(Level level, std::string_view target) noexcept;
void write(Level level, std::string_view target, std::string_view message,
           std::initializer_list<Field> fields = {}) noexcept;

// Blocks until the lines queued so far are written (standard error and file); nothing when no
// pipeline is installed. For the last lines before the process ends on purpose.
void flush() noexcept;

inline void trace(std::string_view t, std::string_view m, std::initializer_list<Field> f = {}) noexcept { write(Level::Trace, t, m, f); }
inline void debug(std::string_view t, std::string_view m, std::initializer_list<Field> f = {}) noexcept { write(Level::Debug, t, m, f); }
inline void info(std::string_view t, std::string_view m, std::initializer_list<Field> f = {}) noexcept { write(Level::Info, t, m, f); }
inline void warn(std::string_view t, std::string_view m, std::initializer_list<Field> f = {}) noexcept { write(Level::Warn, t, m, f); }
inline void error(std::string_view t, std::string_view m, std::initializer_list<Field> f = {}) noexcept { write(Level::Error, t, m, f); }

// Adds a sink next to the installed outputs; the returned handle removes it again.
class SinkRegistration {
 public:
  explicit SinkRegistration(std::shared_ptr<Sink> sink);
  ~SinkRegistration();
  SinkRegistration(const SinkRegistration&) = delete;
  SinkRegistration& operator=(const SinkRegistration&) = delete;

 private:
  std::shared_ptr<Sink> sink_;
};

// Test helper: records every line written while it lives, at every level.
class Capture {
 public:
  Capture();
  std::vector<Record> records() const;
  // Records with this exact message.
  std::vector<Record> find(std::string_view message) const;
  std::size_t count(std::string_view message) const { return find(message).size(); }
  void clear();

 private:
  class Store;
  std::shared_ptr<Store> store_;
  SinkRegistration registration_;
};

using SystemClock = std::chrono::system_clock;
using ClockFn = std::function<SystemClock::time_point()>;

// Level directives separated by ",": "target=level", a bare "level" for every target, or a bare
// "target" for all its levels. Levels are trace, debug, info, warn, error and off (any case) or
// 5 to 0. A directive applies to its target and to the modules below it ("a" covers "a::b"); the
// most specific directive that covers a record's target decides, and a target no directive
// covers is off. A filter without directives lets ERROR through.
class Filter {
 public:
  // The single directive "info".
  static Filter info();
  // None when any directive is invalid; empty pieces between commas are skipped.
  static std::optional<Filter> parse(std::string_view directives);
  // From VORLO_LOG when it is set, valid UTF-8 and valid; otherwise "info".
  static Filter from_env();

  bool allows(Level level, std::string_view target) const noexcept;

 private:
  struct Directive {
    std::string target;  // empty: every target
    int min_level;       // lowest Level that passes; above Error: off
  };
  std::vector<Directive> directives_;
};

inline constexpr std::string_view kFilePrefix = "vorlo-wallet-desktop.log";
inline constexpr std::size_t kQueueLines = 128000;

// "vorlo-wallet-desktop.log.YYYY-MM-DD" for the UTC day of `at`.
std::string log_file_name(SystemClock::time_point at);

// One output line without its newline: the RFC 3339 UTC time stamp with microseconds, the level
// padded to five characters, "target:", the message and the fields as name=value.
std::string format_line(SystemClock::time_point at, Level level, std::string_view target, std::string_view message,
                        const std::vector<std::pair<std::string, std::string>>& fields);

// The file side of the writer thread. Each call gets whole lines, each ending in "\n", in queue
// order; `first_at` is the time stamp of the first of them and every line of the call has a time
// stamp on the same UTC day. The pieces are written one after the other. Only the writer thread
// calls it; it may block.
class FileOutput {
 public:
  virtual ~FileOutput() = default;
  virtual void write(std::span<const std::string_view> pieces, SystemClock::time_point first_at) noexcept = 0;
};

struct LogOptions {
  std::optional<Filter> filter{};  // none: Filter::from_env()
  ClockFn clock{};               // none: the system clock; stamps lines and picks the file's day
  std::size_t queue_lines = kQueueLines;
  std::FILE* err = nullptr;      // none: standard error; written by the writer thread only
  // Replaces the daily file (benchmarks and tests).
  std::shared_ptr<FileOutput> file_sink{};
};

namespace detail {
class Pipeline;
}

// Keeps the installed pipeline and its file writer. Dropping it writes the lines still queued,
// stops the writer thread and uninstalls the pipeline. An empty guard owns nothing.
class LogGuard {
 public:
  LogGuard() = default;
  explicit LogGuard(std::shared_ptr<detail::Pipeline> pipeline);
  LogGuard(LogGuard&&) noexcept = default;
  LogGuard& operator=(LogGuard&& other) noexcept;
  ~LogGuard();

  explicit operator bool() const { return pipeline_ != nullptr; }
  // Blocks until every line queued before the call is on standard error and in the file. Any
  // thread but the writer.
  void flush() const;
  // Lines dropped so far because the queue held its full number of lines (or, never in practice,
  // because memory ran out). Lines logged after the guard let go are not counted.
  std::uint64_t dropped() const;

 private:
  void release() noexcept;
  std::shared_ptr<detail::Pipeline> pipeline_;
};

// Creates the folder, opens today's file, starts the writer thread and installs the pipeline.
// Answers no guard when a pipeline is installed already; fails when the file cannot be opened or
// the thread cannot be started. Main thread, once, before other threads log.
Expected<std::optional<LogGuard>, std::string> init_logging(const std::filesystem::path& log_dir,
                                                            LogOptions options = {});

}  // namespace vorlo::log
