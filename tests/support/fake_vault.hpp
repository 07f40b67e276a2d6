#pragma once
// An in-memory device vault for tests.

#include <mutex>
#include <optional>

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
    return {};
  }
  void clear() override {
    std::lock_guard lock(mutex_);
    stored_.reset();
  }
  std::string backend_name() const override { return "keychain"; }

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
  int loads_ = 0;
};

}  // namespace vorlo::testing
