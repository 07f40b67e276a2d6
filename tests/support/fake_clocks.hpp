#pragma once
// Settable monotonic and wall clocks for the idle lock.

#include <atomic>

#include "lock/lock.hpp"

namespace vorlo::testing {

class FakeClocks : public lock::Clocks {
 public:
  lock::Instant monotonic() override { return lock::Instant(mono_ns_.load()); }
  std::uint64_t wall_seconds() override { return wall_.load(); }

  // Both clocks run on together, as while the computer is awake.
  void advance(std::chrono::seconds d) {
    advance_mono(d);
    wall_ += static_cast<std::uint64_t>(d.count());
  }
  void advance_mono(std::chrono::nanoseconds d) { mono_ns_ += d.count(); }
  // The wall clock alone, as across a sleep or a clock change; it never reads before the epoch.
  void shift_wall(std::int64_t seconds) {
    auto w = static_cast<std::int64_t>(wall_.load()) + seconds;
    wall_ = w < 0 ? 0 : static_cast<std::uint64_t>(w);
  }

 private:
  std::atomic<std::int64_t> mono_ns_{1'000'000'000'000};
  std::atomic<std::uint64_t> wall_{1'760'000'000};
};

}  // namespace vorlo::testing
