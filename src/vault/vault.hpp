#pragma once
// The device vault: the registration of this computer as a device, kept in the system keychain.

#include <memory>
#include <optional>
#include <string>

#include "base/expected.hpp"

namespace vorlo::vault {

struct DeviceRegistration {
  std::string device_uid;
  std::string device_token;
  std::optional<std::string> email;

  bool operator==(const DeviceRegistration&) const = default;
};

class Vault {
 public:
  virtual ~Vault() = default;
  // The stored registration, or none (also when the keychain cannot be read).
  virtual std::optional<DeviceRegistration> load() = 0;
  // Stores the registration; the error is the keychain layer's text.
  virtual Expected<void, std::string> save(const DeviceRegistration& registration) = 0;
  // Removes every item; failures are ignored.
  virtual void clear() = 0;
  virtual std::string backend_name() const = 0;
};

}  // namespace vorlo::vault
