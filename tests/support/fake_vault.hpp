/*
 * Keeps one device registration, one PIN-failure count and a list of stale devices in memory, all
 * behind a single mutex so that a test and the code it drives can use the object from different
 * threads. The count is stored beside the uid it belongs to. Saving a registration starts the
 * count at 0 and clearing removes both, while the stale list outlives a clear.
 */
#pragma once
// An in-memory device vault for tests.

#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vault/vault.hpp"

namespace vorlo::testing {

class FakeVault : public vault::Vault {
 public:
  std::optional<vault::DeviceRegistration> load() override {
    std::lock_guard lock(mutex_);
    ++loads_;
    return stored_;
  }
  Expected<void, std::string> save(const vault::DeviceRegistration& registration) override {
    std::lock_guard lock(mutex_);
    stored_ = registration;
    // The count restarts even when the same uid is saved again, so pin_failures() gives 0, not
    // nullopt, right after a save.
    failures_ = std::pair(registration.device_uid, 0u);
    return {};
  }
  void clear() override {
    std::lock_guard lock(mutex_);
    stored_.reset();
    failures_.reset();
  }
  std::string backend_name() const override { return "keychain"; }
  std::optional<std::uint32_t> pin_failures(std::string_view device_uid) override {
    std::lock_guard lock(mutex_);
    // A count kept for another uid reads as none: after a save for "a", asking for "b" gives
    // nullopt.
    if (!failures_ || failures_->first != device_uid) return std::nullopt;
    return failures_->second;
  }
  void set_pin_failures(std::string_view device_uid, std::optional<std::uint32_t> failures) override {
    std::lock_guard lock(mutex_);
    if (failures) {
      failures_ = std::pair(std::string(device_uid), *failures);
    } else {
      failures_.reset();
    }
  }

  std::vector<vault::StaleDevice> stale_devices() override {
    std::lock_guard lock(mutex_);
    return stale_;
  }
  Expected<void, std::string> set_stale_devices(const std::vector<vault::StaleDevice>& devices) override {
    std::lock_guard lock(mutex_);
    stale_ = devices;
    return {};
  }

  // Seeds a registration without touching the failure count, unlike save().
  void put(vault::DeviceRegistration registration) {
    std::lock_guard lock(mutex_);
    stored_ = std::move(registration);
  }
  int loads() const {
    std::lock_guard lock(mutex_);
    return loads_;
  }

 private:
  mutable std::mutex mutex_;
  std::optional<vault::DeviceRegistration> stored_;
  std::optional<std::pair<std::string, std::uint32_t>> failures_;
  std::vector<vault::StaleDevice> stale_;
  int loads_ = 0;
};

}  // namespace vorlo::testing
