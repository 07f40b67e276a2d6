#include "log/log.hpp"

#include "base/utf8.hpp"

#include <algorithm>
#include <charconv>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <system_error>
#include <thread>

#include <pthread.h>

#include <fmt/format.h>
#include <glib.h>
#include <spdlog/details/file_helper.h>
#include <spdlog/details/log_msg.h>
#include <spdlog/sinks/base_sink.h>

namespace vorlo::log {
namespace {

constexpr int kOff = static_cast<int>(Level::Error) + 1;

std::optional<int> parse_level(std::string_view s) {
  std::string lower;
  for (char c : s) lower.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
  if (lower == "trace" || lower == "5") return static_cast<int>(Level::Trace);
  if (lower == "debug" || lower == "4") return static_cast<int>(Level::Debug);
  if (lower == "info" || lower == "3") return static_cast<int>(Level::Info);
  if (lower == "warn" || lower == "2") return static_cast<int>(Level::Warn);
  if (lower == "error" || lower == "1") return static_cast<int>(Level::Error);
  if (lower == "off" || lower == "0") return kOff;
  return std::nullopt;
}

// Module paths: letters, digits, "_", "-", "." and the "::" separators.
bool valid_target(std::string_view s) {
  if (s.empty()) return false;
  return std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '.' || c == ':';
  });
}

bool covers(std::string_view directive_target, std::string_view target) {
  if (directive_target.empty()) return true;
  if (target.size() < directive_target.size() || target.compare(0, directive_target.size(), directive_target) != 0)
    return false;
  return target.size() == directive_target.size() || target.substr(directive_target.size(), 2) == "::";
}

std::string_view level_text(Level level) {
  switch (level) {
    case Level::Trace: return "TRACE";
    case Level::Debug: return "DEBUG";
    case Level::Info: return " INFO";
    case Level::Warn: return " WARN";
    case Level::Error: return "ERROR";
  }
  return "  ???";
}

std::chrono::sys_days utc_day(SystemClock::time_point at) { return std::chrono::floor<std::chrono::days>(at); }

// The daily file: one file per UTC day, opened for appending, named by the day of each line's
// time stamp. Only the writer thread calls it.
class DailyUtcFileSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  // Throws spdlog::spdlog_ex when today's file cannot be opened.
  DailyUtcFileSink(std::filesystem::path dir, SystemClock::time_point now) : dir_(std::move(dir)) { open_for(now); }

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    auto day = utc_day(msg.time);
    if (!open_ || day != day_) {
      // A folder that vanished or a full disk: try again with a later line, at most once a second.
      if (!open_ && day == day_ && msg.time < last_try_ + std::chrono::seconds(1)) return;
      open_for(msg.time);
    }
    spdlog::memory_buf_t buf;
    buf.append(msg.payload.begin(), msg.payload.end());
    buf.push_back('\n');
    file_.write(buf);
  }
  void flush_() override {
    if (open_) file_.flush();
  }

 private:
  void open_for(SystemClock::time_point at) {
    open_ = false;
    day_ = utc_day(at);
    last_try_ = at;
    file_.open((dir_ / log_file_name(at)).string(), false);
    open_ = true;
  }

  std::filesystem::path dir_;
  spdlog::details::file_helper file_;
  bool open_ = false;
  std::chrono::sys_days day_{};
  SystemClock::time_point last_try_{};
};

// Appends text with its control characters escaped, so a value from the page or the backend can
// never start a line of its own in the log (and so forge one).
void append_escaped(std::string& line, std::string_view text) {
  std::size_t plain = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if ((c >= 0x20 && c != 0x7F) || c == '\t') continue;
    line.append(text.substr(plain, i - plain));
    plain = i + 1;
    if (c == '\n') {
      line += "\\n";
    } else if (c == '\r') {
      line += "\\r";
    } else {
      line += fmt::format("\\u{{{:x}}}", c);
    }
  }
  line.append(text.substr(plain));
}

void append_digits(std::string& line, long long value, int width) {
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  for (int pad = width - static_cast<int>(end - buf); pad > 0; --pad) line.push_back('0');
  line.append(buf, end);
}

std::string_view field_name(const Field& f) { return f.name; }
std::string_view field_value(const Field& f) { return f.value; }
std::string_view field_name(const std::pair<std::string, std::string>& f) { return f.first; }
std::string_view field_value(const std::pair<std::string, std::string>& f) { return f.second; }

template <class Fields>
std::string format_fields(SystemClock::time_point at, Level level, std::string_view target, std::string_view message,
                          const Fields& fields) {
  const auto day = utc_day(at);
  const std::chrono::year_month_day ymd{day};
  const auto us = std::chrono::duration_cast<std::chrono::microseconds>(at - day).count();
  const long long secs = us / 1'000'000;
  std::string line;
  std::size_t size = 40 + target.size() + message.size();
  for (const auto& f : fields) size += 2 + field_name(f).size() + field_value(f).size();
  line.reserve(size);
  append_digits(line, static_cast<int>(ymd.year()), 4);
  line.push_back('-');
  append_digits(line, static_cast<unsigned>(ymd.month()), 2);
  line.push_back('-');
  append_digits(line, static_cast<unsigned>(ymd.day()), 2);
  line.push_back('T');
  append_digits(line, secs / 3600, 2);
  line.push_back(':');
  append_digits(line, secs / 60 % 60, 2);
  line.push_back(':');
  append_digits(line, secs % 60, 2);
  line.push_back('.');
  append_digits(line, us % 1'000'000, 6);
  line += "Z ";
  line += level_text(level);
  line.push_back(' ');
  line += target;
  line += ": ";
  append_escaped(line, message);
  for (const auto& f : fields) {
    line.push_back(' ');
    line += field_name(f);
    line.push_back('=');
    append_escaped(line, field_value(f));
  }
  return line;
}

}  // namespace

namespace detail {

// The bounded queue in front of both outputs and the one thread that drains it. Callers only
// enqueue, under a lock held for nothing but the push; the writer takes the whole queue at once
// and writes each batch to standard error and to the file, line by line in queue order. A full
// queue drops the new line.
class Writer {
 public:
  Writer(std::FILE* err, std::shared_ptr<spdlog::sinks::sink> sink, std::size_t capacity)
      : err_(err), sink_(std::move(sink)), capacity_(std::max<std::size_t>(capacity, 1)) {}
  ~Writer() {
    stop();
    if (thread_.joinable()) thread_.detach();  // destroyed on its own thread: nothing left to wait for
  }

  Expected<void, std::string> start() {
    try {
      thread_ = std::thread([this] {
        ::pthread_setname_np(::pthread_self(), "log-writer");
        run();
      });
    } catch (const std::system_error& e) {
      return fail(std::string("failed to spawn the non-blocking log writer thread: ") + e.what());
    }
    return {};
  }

  bool try_push(SystemClock::time_point at, std::string line) noexcept {
    bool wake = false;
    {
      std::lock_guard lock(mutex_);
      if (stopping_ || queue_.size() >= capacity_) {
        dropped_.fetch_add(1, std::memory_order_relaxed);
        return false;
      }
      try {
        queue_.push_back({at, std::move(line)});
      } catch (...) {
        dropped_.fetch_add(1, std::memory_order_relaxed);
        return false;
      }
      ++pushed_;
      wake = writer_waiting_;
      writer_waiting_ = false;
    }
    if (wake) wake_.notify_one();
    return true;
  }

  void flush() {
    std::unique_lock lock(mutex_);
    const std::uint64_t target = pushed_;
    done_.wait(lock, [&] { return written_ >= target || finished_; });
  }

  void stop() noexcept {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
  }

  std::uint64_t dropped() const { return dropped_.load(std::memory_order_relaxed); }

 private:
  struct Item {
    SystemClock::time_point at;
    std::string line;
  };

  void run() {
    std::vector<Item> batch;
    std::string err_text;
    for (;;) {
      {
        std::unique_lock lock(mutex_);
        while (!stopping_ && queue_.empty()) {
          writer_waiting_ = true;
          wake_.wait(lock);
        }
        writer_waiting_ = false;
        if (queue_.empty()) break;  // stopping, and everything is written
        batch.swap(queue_);
      }
      // Standard error first, the whole batch in one write, then the same lines to the file.
      err_text.clear();
      for (const auto& item : batch) {
        err_text += item.line;
        err_text += '\n';
      }
      if (err_ && !err_text.empty()) {
        std::fwrite(err_text.data(), 1, err_text.size(), err_);
        std::fflush(err_);
      }
      for (const auto& item : batch) {
        try {
          spdlog::details::log_msg msg(item.at, spdlog::source_loc{}, "", spdlog::level::info, item.line);
          sink_->log(msg);
        } catch (...) {
          // The line is lost; the next one tries again.
        }
      }
      try {
        sink_->flush();
      } catch (...) {
      }
      const auto n = batch.size();
      batch.clear();
      if (err_text.capacity() > (1u << 20)) std::string().swap(err_text);
      {
        std::lock_guard lock(mutex_);
        written_ += n;
      }
      done_.notify_all();
    }
    {
      std::lock_guard lock(mutex_);
      finished_ = true;
    }
    done_.notify_all();
  }

  std::FILE* const err_;
  std::shared_ptr<spdlog::sinks::sink> sink_;
  const std::size_t capacity_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::vector<Item> queue_;
  bool writer_waiting_ = false;
  bool stopping_ = false;
  bool finished_ = false;
  std::uint64_t pushed_ = 0;
  std::uint64_t written_ = 0;
  std::atomic<std::uint64_t> dropped_{0};
  std::thread thread_;
};

class Pipeline {
 public:
  Pipeline(Filter filter, ClockFn clock, std::unique_ptr<Writer> writer)
      : filter(std::move(filter)), clock_(std::move(clock)), writer_(std::move(writer)) {}

  template <class Fields>
  void write(Level level, std::string_view target, std::string_view message, const Fields& fields) noexcept {
    try {
      const auto at = clock_();
      writer_->try_push(at, format_fields(at, level, target, message, fields));
    } catch (...) {
    }
  }

  Writer& writer() { return *writer_; }

  const Filter filter;

 private:
  ClockFn clock_;
  std::unique_ptr<Writer> writer_;
};

}  // namespace detail

namespace {

// What a log call looks at, replaced whole when a sink or the pipeline comes or goes.
struct Outputs {
  std::vector<std::shared_ptr<Sink>> sinks;
  std::shared_ptr<detail::Pipeline> pipeline;
};

// Each thread keeps the outputs it last saw and takes the registry's lock only after a change,
// which the version number announces: a log call reads one shared counter and nothing else.
struct Registry {
  std::mutex mutex;
  std::shared_ptr<const Outputs> outputs = std::make_shared<Outputs>();
  std::atomic<std::uint64_t> version{1};

  const Outputs& snapshot() {
    thread_local struct Seen {
      std::uint64_t version = 0;
      std::shared_ptr<const Outputs> outputs;
    } seen;
    const auto current = version.load(std::memory_order_acquire);
    if (seen.version != current) {
      std::lock_guard lock(mutex);
      seen.outputs = outputs;
      seen.version = version.load(std::memory_order_relaxed);
    }
    return *seen.outputs;
  }
  template <class F>
  void change(F&& f) {
    std::lock_guard lock(mutex);
    auto next = std::make_shared<Outputs>(*outputs);
    f(*next);
    outputs = std::move(next);
    version.fetch_add(1, std::memory_order_release);
  }
  std::shared_ptr<const Outputs> current() {
    std::lock_guard lock(mutex);
    return outputs;
  }
};

Registry& registry() {
  static Registry* r = new Registry();  // never destroyed: log calls may come from late threads
  return *r;
}

// Records of the libraries beneath the core (GLib, GTK, WebKitGTK, libsecret) arrive through
// GLib's log writer; they join the pipeline under their log domain as target.
Level glib_level(GLogLevelFlags flags) {
  if (flags & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL)) return Level::Error;
  if (flags & G_LOG_LEVEL_WARNING) return Level::Warn;
  if (flags & (G_LOG_LEVEL_MESSAGE | G_LOG_LEVEL_INFO)) return Level::Info;
  return Level::Debug;
}

GLogWriterOutput glib_writer_cb(GLogLevelFlags flags, const GLogField* fields, gsize n_fields, gpointer) {
  const Outputs& out = registry().snapshot();
  if (out.sinks.empty() && !out.pipeline) return g_log_writer_default(flags, fields, n_fields, nullptr);
  std::string_view domain = "glib";
  std::string_view message;
  for (gsize i = 0; i < n_fields; ++i) {
    const auto& f = fields[i];
    if (!f.key || !f.value) continue;
    // Text fields come NUL-terminated (length -1) or with their byte length.
    std::string_view value(static_cast<const char*>(f.value),
                           f.length < 0 ? std::strlen(static_cast<const char*>(f.value)) : static_cast<std::size_t>(f.length));
    if (std::strcmp(f.key, "MESSAGE") == 0) message = value;
    if (std::strcmp(f.key, "GLIB_DOMAIN") == 0 && !value.empty()) domain = value;
  }
  write(glib_level(flags), domain, message);
  // A fatal record ends the process right after this: get its line into the file first.
  if ((flags & G_LOG_FLAG_FATAL) && out.pipeline) out.pipeline->writer().flush();
  return G_LOG_WRITER_HANDLED;
}

}  // namespace

const std::string* Record::field(std::string_view name) const {
  for (const auto& [k, v] : fields) {
    if (k == name) return &v;
  }
  return nullptr;
}

bool enabled(Level level, std::string_view target) noexcept {
  const Outputs& out = registry().snapshot();
  if (!out.sinks.empty()) return true;
  return out.pipeline && out.pipeline->filter.allows(level, target);
}

void write(Level level, std::string_view target, std::string_view message, std::initializer_list<Field> fields) noexcept {
  try {
    const Outputs& out = registry().snapshot();
    const bool to_pipeline = out.pipeline && out.pipeline->filter.allows(level, target);
    if (!out.sinks.empty()) {
      Record rec{level, std::string(target), std::string(message), {}};
      rec.fields.reserve(fields.size());
      for (const auto& f : fields) rec.fields.emplace_back(std::string(f.name), f.value);
      for (auto& s : out.sinks) s->write(rec);
    }
    if (to_pipeline) out.pipeline->write(level, target, message, fields);
  } catch (...) {
  }
}

void flush() noexcept {
  try {
    if (auto out = registry().current(); out->pipeline) out->pipeline->writer().flush();
  } catch (...) {
  }
}

SinkRegistration::SinkRegistration(std::shared_ptr<Sink> sink) : sink_(std::move(sink)) {
  registry().change([&](Outputs& o) { o.sinks.push_back(sink_); });
}

SinkRegistration::~SinkRegistration() {
  registry().change([&](Outputs& o) { o.sinks.erase(std::remove(o.sinks.begin(), o.sinks.end(), sink_), o.sinks.end()); });
}

class Capture::Store : public Sink {
 public:
  void write(const Record& record) noexcept override {
    try {
      std::lock_guard lock(mutex);
      records.push_back(record);
    } catch (...) {
    }
  }
  mutable std::mutex mutex;
  std::vector<Record> records;
};

Capture::Capture() : store_(std::make_shared<Store>()), registration_(store_) {}

std::vector<Record> Capture::records() const {
  std::lock_guard lock(store_->mutex);
  return store_->records;
}

std::vector<Record> Capture::find(std::string_view message) const {
  std::vector<Record> out;
  for (auto& r : records()) {
    if (r.message == message) out.push_back(r);
  }
  return out;
}

void Capture::clear() {
  std::lock_guard lock(store_->mutex);
  store_->records.clear();
}

// Filter.

Filter Filter::info() {
  Filter f;
  f.directives_.push_back({"", static_cast<int>(Level::Info)});
  return f;
}

std::optional<Filter> Filter::parse(std::string_view text) {
  Filter f;
  while (true) {
    const auto comma = text.find(',');
    const std::string_view piece = text.substr(0, comma);
    if (!piece.empty()) {
      Directive d;
      const auto eq = piece.find('=');
      if (eq == std::string_view::npos) {
        if (auto level = parse_level(piece)) {
          d = {"", *level};
        } else if (valid_target(piece)) {
          d = {std::string(piece), static_cast<int>(Level::Trace)};
        } else {
          return std::nullopt;
        }
      } else {
        const auto target = piece.substr(0, eq);
        const auto level = parse_level(piece.substr(eq + 1));
        if (!valid_target(target) || !level) return std::nullopt;
        d = {std::string(target), *level};
      }
      // A later directive for the same target replaces the earlier one.
      auto same = std::find_if(f.directives_.begin(), f.directives_.end(),
                               [&](const Directive& x) { return x.target == d.target; });
      if (same != f.directives_.end()) {
        *same = std::move(d);
      } else {
        f.directives_.push_back(std::move(d));
      }
    }
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return f;
}

Filter Filter::from_env() {
  const char* v = std::getenv("VORLO_LOG");
  if (!v || !valid_utf8(v)) return info();
  if (auto f = parse(v)) return std::move(*f);
  return info();
}

bool Filter::allows(Level level, std::string_view target) const noexcept {
  if (directives_.empty()) return level >= Level::Error;
  const Directive* best = nullptr;
  for (const auto& d : directives_) {
    if (covers(d.target, target) && (!best || d.target.size() > best->target.size())) best = &d;
  }
  return best && static_cast<int>(level) >= best->min_level;
}

// Lines and files.

std::string log_file_name(SystemClock::time_point at) {
  const std::chrono::year_month_day ymd{utc_day(at)};
  return fmt::format("{}.{:04}-{:02}-{:02}", kFilePrefix, static_cast<int>(ymd.year()),
                     static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
}

std::string format_line(SystemClock::time_point at, Level level, std::string_view target, std::string_view message,
                        const std::vector<std::pair<std::string, std::string>>& fields) {
  return format_fields(at, level, target, message, fields);
}

// Installation.

LogGuard::LogGuard(std::shared_ptr<detail::Pipeline> pipeline) : pipeline_(std::move(pipeline)) {}

LogGuard& LogGuard::operator=(LogGuard&& other) noexcept {
  if (this != &other) {
    release();
    pipeline_ = std::move(other.pipeline_);
  }
  return *this;
}

LogGuard::~LogGuard() { release(); }

void LogGuard::release() noexcept {
  if (!pipeline_) return;
  auto p = std::move(pipeline_);
  try {
    registry().change([&](Outputs& o) {
      if (o.pipeline == p) o.pipeline.reset();
    });
  } catch (...) {
  }
  p->writer().stop();
}

void LogGuard::flush() const {
  if (pipeline_) pipeline_->writer().flush();
}

std::uint64_t LogGuard::dropped() const { return pipeline_ ? pipeline_->writer().dropped() : 0; }

Expected<std::optional<LogGuard>, std::string> init_logging(const std::filesystem::path& log_dir, LogOptions options) {
  if (registry().current()->pipeline) return std::optional<LogGuard>{};

  std::error_code ec;
  std::filesystem::create_directories(log_dir, ec);  // a failure shows when the file is opened

  Filter filter = options.filter ? std::move(*options.filter) : Filter::from_env();
  ClockFn clock = options.clock ? std::move(options.clock) : ClockFn([] { return SystemClock::now(); });

  std::shared_ptr<spdlog::sinks::sink> file_sink = std::move(options.file_sink);
  if (!file_sink) {
    try {
      file_sink = std::make_shared<DailyUtcFileSink>(log_dir, clock());
    } catch (const std::exception& e) {
      return fail(std::string("initializing rolling file appender failed: ") + e.what());
    }
  }
  // Lines are formatted on the calling thread; the writer thread puts them on standard error and
  // in the file as they are.
  auto writer =
      std::make_unique<detail::Writer>(options.err ? options.err : stderr, std::move(file_sink), options.queue_lines);
  if (auto started = writer->start(); !started.ok()) return fail(started.error());

  auto pipeline = std::make_shared<detail::Pipeline>(std::move(filter), std::move(clock), std::move(writer));
  bool installed = false;
  registry().change([&](Outputs& o) {
    if (o.pipeline) return;
    o.pipeline = pipeline;
    installed = true;
  });
  if (!installed) {
    pipeline->writer().stop();
    return std::optional<LogGuard>{};
  }
  // GLib accepts its writer once per process; it falls back to GLib's own output while no
  // pipeline is installed.
  static std::once_flag glib_forwarding;
  std::call_once(glib_forwarding, [] { g_log_set_writer_func(glib_writer_cb, nullptr, nullptr); });
  return std::optional<LogGuard>(LogGuard(std::move(pipeline)));
}

}  // namespace vorlo::log
