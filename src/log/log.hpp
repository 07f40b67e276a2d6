#pragma once
// Structured logging: a level, a target named after the module, a Turkish message and named fields.
// A log call never throws and never blocks on I/O.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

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

bool enabled(Level level, std::string_view target) noexcept;
void write(Level level, std::string_view target, std::string_view message,
           std::initializer_list<Field> fields = {}) noexcept;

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

}  // namespace vorlo::log
