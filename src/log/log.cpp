#include "log/log.hpp"

#include "base/utf8.hpp"

#include <algorithm>
#include <charconv>
#include <atomic>
#include <condition_variable>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <fmt/format.h>
#include <glib.h>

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

// Writes every piece to the descriptor, as few system calls as the pieces allow. A full pipe or a
// non-blocking descriptor makes it wait for room; any other failure gives up on the rest.
void write_all(int fd, std::span<const std::string_view> pieces) noexcept {
  std::vector<iovec> iov;
  try {
    iov.reserve(pieces.size());
  } catch (...) {
    return;
  }
  for (auto p : pieces) {
    if (!p.empty()) iov.push_back({const_cast<char*>(p.data()), p.size()});
  }
  std::size_t first = 0;
  while (first < iov.size()) {
    const int n = static_cast<int>(std::min<std::size_t>(iov.size() - first, IOV_MAX));
    const ssize_t written = ::writev(fd, iov.data() + first, n);
    if (written < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        pollfd p{fd, POLLOUT, 0};
        ::poll(&p, 1, -1);
        continue;
      }
      return;
    }
    // Skip what went out; a partial write leaves the rest of one piece.
    auto left = static_cast<std::size_t>(written);
    while (first < iov.size() && left >= iov[first].iov_len) left -= iov[first++].iov_len;
    if (left > 0) {
      iov[first].iov_base = static_cast<char*>(iov[first].iov_base) + left;
      iov[first].iov_len -= left;
    }
  }
}

// The log holds the user's id, the device id and paths: its files are the user's alone (0600),
// also those an earlier version left readable to others.
void owner_only(int fd) noexcept {
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 077) != 0) (void)::fchmod(fd, st.st_mode & 0700);
}

// The log folder and its parents; the folder itself is the user's alone (0700). A failure shows
// when the file is opened.
void create_log_folder(const std::filesystem::path& dir) {
  std::error_code ec;
  if (dir.has_parent_path()) std::filesystem::create_directories(dir.parent_path(), ec);
  if (::mkdir(dir.c_str(), 0700) == 0) return;
  struct stat st {};
  // An existing folder is tightened only when it is a real folder of ours, never through a link.
  if (errno == EEXIST && ::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
      (st.st_mode & 077) != 0)
    (void)::chmod(dir.c_str(), st.st_mode & 0700);
}

// The daily file: one file per UTC day, opened for appending, named by the day of the lines'
// time stamps. Only the writer thread calls it.
class DailyUtcFile final : public FileOutput {
 public:
  explicit DailyUtcFile(std::filesystem::path dir) : dir_(std::move(dir)) {}
  ~DailyUtcFile() override {
    if (fd_ >= 0) ::close(fd_);
  }

  // Opens the file of the UTC day of `at`; false, with the reason, when it cannot be opened.
  bool open_for(SystemClock::time_point at, std::string* reason = nullptr) noexcept {
    if (fd_ >= 0) ::close(fd_);
    day_ = utc_day(at);
    last_try_ = at;
    try {
      fd_ = ::open((dir_ / log_file_name(at)).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    } catch (...) {
      fd_ = -1;
      errno = ENOMEM;
    }
    if (fd_ >= 0) owner_only(fd_);
    if (fd_ < 0 && reason) *reason = std::strerror(errno);
    return fd_ >= 0;
  }

  void write(std::span<const std::string_view> pieces, SystemClock::time_point first_at) noexcept override {
    const auto day = utc_day(first_at);
    if (fd_ < 0 || day != day_) {
      // A folder that vanished or a full disk: try again with later lines, at most once a second.
      if (fd_ < 0 && day == day_ && first_at < last_try_ + std::chrono::seconds(1)) return;
      if (!open_for(first_at)) return;
    }
    write_all(fd_, pieces);
  }

 private:
  std::filesystem::path dir_;
  int fd_ = -1;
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

// Appends the line for these values to `line`, without a newline.
template <class Fields>
void format_fields(std::string& line, SystemClock::time_point at, Level level, std::string_view target,
                   std::string_view message, const Fields& fields) {
  const auto day = utc_day(at);
  const std::chrono::year_month_day ymd{day};
  const auto us = std::chrono::duration_cast<std::chrono::microseconds>(at - day).count();
  const long long secs = us / 1'000'000;
  std::size_t size = line.size() + 40 + target.size() + message.size();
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
}

}  // namespace

namespace detail {

// glibc's adaptive mutex: a thread that finds it taken spins for a while before it sleeps. The
// queue's lock is held for one line's copy, so a caller almost always gets it while spinning,
// without a trip through the kernel.
class QueueMutex {
 public:
  QueueMutex() {
    pthread_mutexattr_t attr;
    ::pthread_mutexattr_init(&attr);
    ::pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_ADAPTIVE_NP);
    ::pthread_mutex_init(&mutex_, &attr);
    ::pthread_mutexattr_destroy(&attr);
  }
  ~QueueMutex() { ::pthread_mutex_destroy(&mutex_); }
  QueueMutex(const QueueMutex&) = delete;
  QueueMutex& operator=(const QueueMutex&) = delete;

  void lock() noexcept { ::pthread_mutex_lock(&mutex_); }
  bool try_lock() noexcept { return ::pthread_mutex_trylock(&mutex_) == 0; }
  void unlock() noexcept { ::pthread_mutex_unlock(&mutex_); }

 private:
  pthread_mutex_t mutex_;
};

// The bounded queue in front of both outputs and the one thread that drains it.
//
// The queue is text: each line, newline included, is copied onto the end of a list of byte
// chunks, under a lock held for that copy alone (a chunk that has to be allocated is allocated
// outside it). The writer takes the whole list at once, writes it to standard error in one write
// and to the file in one write per UTC day, and hands the chunks back for reuse. A line is dropped
// only when the queue holds its full number of lines.
class Writer {
 public:
  Writer(std::FILE* err, std::shared_ptr<FileOutput> file, std::size_t capacity)
      : err_(err), file_(std::move(file)), capacity_(std::max<std::size_t>(capacity, 1)) {}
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

  // Queues one line, which ends with its newline. False when it was dropped (queue full) or the
  // writer has stopped. Any thread but the writer.
  bool try_push(SystemClock::time_point at, std::string_view line) noexcept {
    try {
      std::unique_ptr<Chunk> fresh;  // declared before the lock, so an unused one is freed after it
      for (;;) {
        std::unique_lock lock(mutex_);
        if (stopping_) return false;
        if (lines_ >= capacity_) {
          dropped_.fetch_add(1, std::memory_order_relaxed);
          return false;
        }
        if (!make_room(line.size(), fresh)) {
          lock.unlock();
          fresh = Chunk::make(std::max(kChunkBytes, line.size()));
          continue;
        }
        Chunk& chunk = *chunks_.back();
        const auto day = utc_day(at);
        if (marks_.empty() || day != last_day_) {
          marks_.push_back({chunks_.size() - 1, chunk.used, at});
          last_day_ = day;
        }
        std::memcpy(chunk.data.get() + chunk.used, line.data(), line.size());
        chunk.used += line.size();
        ++lines_;
        ++pushed_;
        const bool wake = std::exchange(writer_waiting_, false);
        lock.unlock();
        if (wake) wake_.notify_one();
        return true;
      }
    } catch (...) {
      dropped_.fetch_add(1, std::memory_order_relaxed);  // out of memory
      return false;
    }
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
  static constexpr std::size_t kChunkBytes = 64 * 1024;
  // Chunks kept for reuse while batches are small.
  static constexpr std::size_t kPoolChunks = 16;

  struct Chunk {
    std::size_t capacity = 0;
    std::size_t used = 0;
    std::unique_ptr<char[]> data;

    static std::unique_ptr<Chunk> make(std::size_t capacity) {
      auto c = std::make_unique<Chunk>();
      // Zeroed here, outside the queue's lock, so that no caller takes the new pages' faults
      // while holding it.
      c->data.reset(new char[capacity]());
      c->capacity = capacity;
      return c;
    }
  };
  // Where the lines of one UTC day start in the chunks; `at` is the first one's time stamp.
  struct DayMark {
    std::size_t chunk;
    std::size_t offset;
    SystemClock::time_point at;
  };

  // Under the lock: leaves a last chunk with room for `size` more bytes, taken from the pool or
  // from `fresh`; false when neither has one.
  bool make_room(std::size_t size, std::unique_ptr<Chunk>& fresh) {
    if (!chunks_.empty() && chunks_.back()->capacity - chunks_.back()->used >= size) return true;
    if (size <= kChunkBytes && !pool_.empty()) {
      chunks_.push_back(std::move(pool_.back()));
      pool_.pop_back();
      return true;
    }
    if (fresh && fresh->capacity >= size) {
      chunks_.push_back(std::move(fresh));
      return true;
    }
    return false;
  }

  void run() {
    std::vector<std::unique_ptr<Chunk>> batch;
    std::vector<DayMark> marks;
    std::vector<std::string_view> pieces;
    for (;;) {
      std::uint64_t n = 0;
      {
        std::unique_lock lock(mutex_);
        while (!stopping_ && lines_ == 0) {
          writer_waiting_ = true;
          wake_.wait(lock);
        }
        writer_waiting_ = false;
        if (lines_ == 0) break;  // stopping, and everything is written
        batch.swap(chunks_);
        marks.swap(marks_);
        n = std::exchange(lines_, 0);
      }
      try {
        write_batch(batch, marks, pieces);
      } catch (...) {
        // Out of memory while listing the pieces: the batch is lost, the next one tries again.
      }
      // Chunks of the usual size go back to the pool, which keeps as many as this batch needed
      // (the next one will likely need as many) and shrinks once batches are small again. The
      // others are freed after the lock.
      const std::size_t keep = std::max(kPoolChunks, batch.size());
      for (auto& c : batch) c->used = 0;
      std::erase_if(batch, [](const auto& c) { return c->capacity != kChunkBytes; });
      {
        std::lock_guard lock(mutex_);
        while (!batch.empty() && pool_.size() < keep) {
          pool_.push_back(std::move(batch.back()));
          batch.pop_back();
        }
        while (pool_.size() > keep) {
          batch.push_back(std::move(pool_.back()));
          pool_.pop_back();
        }
        written_ += n;
      }
      done_.notify_all();
      batch.clear();
      marks.clear();
    }
    {
      std::lock_guard lock(mutex_);
      finished_ = true;
    }
    done_.notify_all();
  }

  // Standard error first, the whole batch in one write, then the same bytes to the file, one call
  // per UTC day.
  void write_batch(const std::vector<std::unique_ptr<Chunk>>& batch, const std::vector<DayMark>& marks,
                   std::vector<std::string_view>& pieces) {
    pieces.clear();
    for (const auto& c : batch) pieces.emplace_back(c->data.get(), c->used);
    if (err_) {
      std::fflush(err_);  // what others left in its buffer goes first
      if (const int fd = ::fileno(err_); fd >= 0) {
        write_all(fd, pieces);
      } else {
        for (auto p : pieces) std::fwrite(p.data(), 1, p.size(), err_);
        std::fflush(err_);
      }
    }
    for (std::size_t m = 0; m < marks.size(); ++m) {
      const std::size_t last = m + 1 < marks.size() ? marks[m + 1].chunk : batch.size() - 1;
      const std::size_t end = m + 1 < marks.size() ? marks[m + 1].offset : batch[last]->used;
      pieces.clear();
      for (std::size_t c = marks[m].chunk; c <= last; ++c) {
        const std::size_t from = c == marks[m].chunk ? marks[m].offset : 0;
        const std::size_t to = c == last ? end : batch[c]->used;
        if (to > from) pieces.emplace_back(batch[c]->data.get() + from, to - from);
      }
      if (!pieces.empty()) file_->write(pieces, marks[m].at);
    }
  }

  std::FILE* const err_;
  const std::shared_ptr<FileOutput> file_;
  const std::size_t capacity_;

  QueueMutex mutex_;
  std::condition_variable_any wake_;
  std::condition_variable_any done_;
  // The queue: its chunks, where each day's lines start in them, and how many lines they hold.
  std::vector<std::unique_ptr<Chunk>> chunks_;
  std::vector<DayMark> marks_;
  std::size_t lines_ = 0;
  std::chrono::sys_days last_day_{};
  std::vector<std::unique_ptr<Chunk>> pool_;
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

  // Formats into this thread's own buffer, so a call allocates nothing once the buffer has grown.
  template <class Fields>
  void write(Level level, std::string_view target, std::string_view message, const Fields& fields) noexcept {
    try {
      thread_local std::string line;
      line.clear();
      const auto at = clock_();
      format_fields(line, at, level, target, message, fields);
      line.push_back('\n');
      writer_->try_push(at, line);
      if (line.capacity() > 64 * 1024) std::string().swap(line);  // one long line keeps no memory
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
  std::string line;
  format_fields(line, at, level, target, message, fields);
  return line;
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

  create_log_folder(log_dir);

  Filter filter = options.filter ? std::move(*options.filter) : Filter::from_env();
  ClockFn clock = options.clock ? std::move(options.clock) : ClockFn([] { return SystemClock::now(); });

  std::shared_ptr<FileOutput> file_sink = std::move(options.file_sink);
  if (!file_sink) {
    auto daily = std::make_shared<DailyUtcFile>(log_dir);
    if (std::string reason; !daily->open_for(clock(), &reason)) {
      return fail("initializing rolling file appender failed: " + reason);
    }
    file_sink = std::move(daily);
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
