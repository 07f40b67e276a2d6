// The filter (the level each target logs at, from "target=level" directives) and the log's line
// format and file names. Pure apart from Filter::from_env reading VORLO_LOG: no state, no I/O,
// safe on any thread.

#include <algorithm>
#include <optional>

#include <fmt/format.h>

#include "base/utf8.hpp"
#include "log/detail/line.hpp"
#include "log/log.hpp"

namespace vorlo::log {
namespace {

using detail::format_fields;
using detail::utc_day;

// One past Error, so the comparison at the end of Filter::allows fails even for errors.
constexpr int kOff = static_cast<int>(Level::Error) + 1;

// Ignores ASCII case. The digits run from 5 for trace down to 0 for off; anything else, the empty
// string included, gives nullopt.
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

// Matches whole path segments: "net" covers "net" and "net::tcp" but not "network". The empty
// target covers everything and so serves as the default.
bool covers(std::string_view directive_target, std::string_view target) {
  if (directive_target.empty()) return true;
  if (target.size() < directive_target.size() || target.compare(0, directive_target.size(), directive_target) != 0)
    return false;
  return target.size() == directive_target.size() || target.substr(directive_target.size(), 2) == "::";
}

}  // namespace

// Filter.

Filter Filter::info() {
  Filter f;
  f.directives_.push_back({"", static_cast<int>(Level::Info)});
  return f;
}

// One bad piece rejects the whole text, while empty pieces are skipped, so "" yields a filter
// without directives. "warn,net=debug" yields a default of Warn and Debug for "net".
std::optional<Filter> Filter::parse(std::string_view text) {
  Filter f;
  while (true) {
    const auto comma = text.find(',');
    const std::string_view piece = text.substr(0, comma);
    if (!piece.empty()) {
      Directive d;
      const auto eq = piece.find('=');
      if (eq == std::string_view::npos) {
        // Levels are tried first, so a bare "debug" or "3" sets the default and cannot name a
        // target. Any other valid name alone opens that target fully, at Trace.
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
        // The split is at the first "=", so a second one ends up in the level and fails there, as
        // does an empty target in "=info".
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

// The longest covering target wins, whatever the order of the directives: with "info,net=error", a
// Warn from "net::tcp" is refused although the default would let it through. No two directives
// share a target, so there are no ties.
bool Filter::allows(Level level, std::string_view target) const noexcept {
  // A filter without directives still lets errors through.
  if (directives_.empty()) return level >= Level::Error;
  const Directive* best = nullptr;
  for (const auto& d : directives_) {
    if (covers(d.target, target) && (!best || d.target.size() > best->target.size())) best = &d;
  }
  // With directives but none covering the target, even errors are refused: "net=debug" alone
  // silences all targets outside "net".
  return best && static_cast<int>(level) >= best->min_level;
}

// Lines and files.

std::string log_file_name(SystemClock::time_point at) {
  // The day is taken in UTC, as in the line's time stamp, so a line and its file name agree on the
  // date.
  const std::chrono::year_month_day ymd{utc_day(at)};
  return fmt::format("{}.{:04}-{:02}-{:02}", kFilePrefix, static_cast<int>(ymd.year()),
                     static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
}

// Shares format_fields with the pipeline, so the text matches a queued line except for the
// newline, which the pipeline adds itself.
std::string format_line(SystemClock::time_point at, Level level, std::string_view target, std::string_view message,
                        const std::vector<std::pair<std::string, std::string>>& fields) {
  std::string line;
  format_fields(line, at, level, target, message, fields);
  return line;
}

}  // namespace vorlo::log
