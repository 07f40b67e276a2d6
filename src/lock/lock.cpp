/*
 * Measures idle time as the gap between the monotonic reading that touch_activity stores under the
 * state's mutex and a later one in idle_seconds, while the limits and the warning flag are atomics
 * outside that mutex.
 */
#include "lock/lock.hpp"

#include <algorithm>
#include <ctime>

namespace vorlo::lock {
namespace {

class SystemClocks final : public Clocks {
 public:
  Instant monotonic() override {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
  }
  std::uint64_t wall_seconds() override {
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    return ts.tv_sec < 0 ? 0 : static_cast<std::uint64_t>(ts.tv_sec);
  }
};

}  // namespace

std::shared_ptr<Clocks> system_clocks() {
  static const auto clocks = std::make_shared<SystemClocks>();
  return clocks;
}

// The member clocks is declared before last_activity, so it is set when the first reading is
// taken.
LockState::LockState(std::shared_ptr<Clocks> c) : clocks(std::move(c)), last_activity(clocks->monotonic()) {}

void touch_activity(LockState& state) {
  {
    std::lock_guard lock(state.mutex);
    state.last_activity = state.clocks->monotonic();
  }
  // Cleared after the time is stored, so a thread that sees this clearing also finds the new time.
  state.warned.store(false);
}

std::uint64_t idle_seconds(LockState& state) {
  Instant last;
  {
    std::lock_guard lock(state.mutex);
    last = state.last_activity;
  }
  auto now = state.clocks->monotonic();
  // Without this, a reading behind the stored one would turn into a huge unsigned idle time.
  if (now <= last) return 0;
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(now - last).count());
}

void lock_configure(LockState& state, std::uint64_t idle_minutes, std::optional<std::uint64_t> warn_seconds) {
  // Capped before multiplying, so a huge count cannot overflow: 5000 minutes become 1440, or 86400
  // seconds.
  const std::uint64_t idle = idle_minutes == 0 ? 60 : std::min<std::uint64_t>(idle_minutes, 1440) * 60;
  const std::uint64_t warn = warn_seconds ? std::clamp<std::uint64_t>(*warn_seconds, 5, 600) : kDefaultWarnSecs;
  state.idle_secs.store(idle);
  state.warn_secs.store(warn);
}

}  // namespace vorlo::lock
