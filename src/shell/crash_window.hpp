#pragma once
// How often the web process may crash before the pages stop being reloaded: a crash is answered
// by a reload until `limit` crashes fall within `span`; then the user decides.

#include <chrono>
#include <cstddef>
#include <deque>

namespace vorlo::shell {

class CrashWindow {
 public:
  using Clock = std::chrono::steady_clock;

  explicit CrashWindow(std::size_t limit = 3, Clock::duration span = std::chrono::minutes(1))
      : limit_(limit), span_(span) {}

  // Notes a crash at `now`: true when the pages may be reloaded, false when this crash is the
  // `limit`-th within `span`.
  bool note(Clock::time_point now) {
    while (!crashes_.empty() && now - crashes_.front() >= span_) crashes_.pop_front();
    crashes_.push_back(now);
    return crashes_.size() < limit_;
  }
  // The user asked to try again: earlier crashes no longer count.
  void reset() { crashes_.clear(); }

 private:
  std::size_t limit_;
  Clock::duration span_;
  std::deque<Clock::time_point> crashes_;
};

}  // namespace vorlo::shell
