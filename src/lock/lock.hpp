#pragma once
// Idle-lock settings and the time of the last user activity.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

namespace vorlo::lock {

inline constexpr std::string_view kTarget = "vorlo_wallet_desktop_lib::lock";

// A reading of the monotonic clock, which stands still while the computer sleeps.
using Instant = std::chrono::nanoseconds;

// The two clocks of the idle lock; tests substitute their own.
class Clocks {
 public:
  virtual ~Clocks() = default;
  // CLOCK_MONOTONIC: does not advance during suspend.
  virtual Instant monotonic() = 0;
  // CLOCK_REALTIME in whole seconds since the Unix epoch; 0 before the epoch.
  virtual std::uint64_t wall_seconds() = 0;
};

std::shared_ptr<Clocks> system_clocks();

inline constexpr std::uint64_t kDefaultIdleSecs = 2100;
inline constexpr std::uint64_t kDefaultWarnSecs = 60;

struct LockState {
  explicit LockState(std::shared_ptr<Clocks> clocks = system_clocks());

  const std::shared_ptr<Clocks> clocks;
  // Written by `lock_configure`, read by the watcher without a lock.
  std::atomic<std::uint64_t> idle_secs{kDefaultIdleSecs};
  std::atomic<std::uint64_t> warn_secs{kDefaultWarnSecs};
  std::mutex mutex;
  Instant last_activity;  // under `mutex`
  // Claimed by one exchange per idle period, cleared by `touch_activity`.
  std::atomic<bool> warned{false};
};

// The user acted: a new idle period starts. Called for what only the user does (input in a page,
// signing in, registering the device) and by the watcher after an idle lock; never for backend
// calls, which the page also makes unattended. Any thread.
void touch_activity(LockState& state);

// Whole seconds since the last activity. Any thread.
std::uint64_t idle_seconds(LockState& state);

// Idle limit from minutes (0 gives one minute, at most 24 hours) and the warning lead in
// seconds (absent gives 60, otherwise 5 to 600). Leaves the activity and the warning alone.
void lock_configure(LockState& state, std::uint64_t idle_minutes, std::optional<std::uint64_t> warn_seconds);

}  // namespace vorlo::lock
