// The log's writer pipeline (the bounded queue, its writer thread, standard error and the daily
// file), the sinks and captures of tests, installation, and the GLib bridge through which the
// libraries beneath the core log. Log calls come from any thread and never block on I/O; only the
// writer thread writes. The filter and the line format are in format.cpp.

#include "log/log.hpp"

#include "base/utf8.hpp"
#include "log/detail/line.hpp"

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

using detail::utc_day;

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
