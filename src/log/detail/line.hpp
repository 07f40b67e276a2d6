#pragma once
// The log line's format, shared by the writer (which formats each line straight into its queue)
// and format_line. Pure: no state, safe on any thread.

#include <charconv>
#include <chrono>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "log/log.hpp"

namespace vorlo::log::detail {

inline std::string_view level_text(Level level) {
  switch (level) {
    case Level::Trace: return "TRACE";
    case Level::Debug: return "DEBUG";
    case Level::Info: return " INFO";
    case Level::Warn: return " WARN";
    case Level::Error: return "ERROR";
  }
  return "  ???";
}

inline std::chrono::sys_days utc_day(SystemClock::time_point at) { return std::chrono::floor<std::chrono::days>(at); }

// Appends text with its control characters escaped, so a value from the page or the backend can
// never start a line of its own in the log (and so forge one).
inline void append_escaped(std::string& line, std::string_view text) {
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

inline void append_digits(std::string& line, long long value, int width) {
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  for (int pad = width - static_cast<int>(end - buf); pad > 0; --pad) line.push_back('0');
  line.append(buf, end);
}

inline std::string_view field_name(const Field& f) { return f.name; }
inline std::string_view field_value(const Field& f) { return f.value; }
inline std::string_view field_name(const std::pair<std::string, std::string>& f) { return f.first; }
inline std::string_view field_value(const std::pair<std::string, std::string>& f) { return f.second; }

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


}  // namespace vorlo::log::detail
