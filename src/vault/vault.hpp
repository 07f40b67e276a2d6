#pragma once
// The device vault: the registration of this computer as a device, kept in the system keychain.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/expected.hpp"

namespace vorlo::vault {

struct DeviceRegistration {
  std::string device_uid;
  std::string device_token;
  // Loaded registrations always carry the text, empty when none was stored; none saves as empty.
  std::optional<std::string> email;

  bool operator==(const DeviceRegistration&) const = default;
};

// A device this computer registered and no longer keeps (another registration took its place,
// or its session ended before its answer): it stays live at the backend until a session of its
// account removes it.
struct StaleDevice {
  std::string device_uid;
  std::string email;

  bool operator==(const StaleDevice&) const = default;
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

  // Wrong PINs the backend counted against the device `device_uid` since its last right PIN, as
  // this computer saw them answered; none when it cannot know (an answer was lost, or the
  // registration is not that device's). A saved registration starts at 0.
  virtual std::optional<std::uint32_t> pin_failures(std::string_view device_uid) = 0;
  // Keeps the count for `device_uid` (none: unknown). Failures are ignored; a count that could not
  // be written is removed where the keychain allows, so that it reads as unknown.
  virtual void set_pin_failures(std::string_view device_uid, std::optional<std::uint32_t> failures) = 0;

  // The devices left for their accounts to remove, oldest first (none when unreadable).
  virtual std::vector<StaleDevice> stale_devices() = 0;
  virtual Expected<void, std::string> set_stale_devices(const std::vector<StaleDevice>& devices) = 0;
};

// The keychain's service name for every item of the vault.
inline constexpr std::string_view kService = "com.vorlo.wallet.desktop";

// A keychain as the vault needs it: secret items of one service, one per account, each holding
// UTF-8 text. Implementations are safe to call from any thread; errors are the layer's text.
class Keychain {
 public:
  virtual ~Keychain() = default;
  // The item's text, or none when there is no such item.
  virtual Expected<std::optional<std::string>, std::string> get(std::string_view account) = 0;
  // Creates the item or replaces its data.
  virtual Expected<void, std::string> set(std::string_view account, std::string_view text) = 0;
  // Deletes the item; a missing item is an error ("no such item").
  virtual Expected<void, std::string> remove(std::string_view account) = 0;
};

// The text of a stored item's bytes: the bytes themselves when they are UTF-8, else the error
// "keychain item is not UTF-8 text".
Expected<std::string, std::string> keychain_item_text(std::string_view bytes);

// The user's Secret Service (the desktop keyring, over D-Bus): generic items with the attributes
// service = `service` and account = the account, stored in the default collection. Without a
// reachable service every call fails with the library's text.
std::shared_ptr<Keychain> secret_service_keychain(std::string service = std::string(kService));

// A keychain in memory, for tests: items by account, and failures to inject per account.
class MemoryKeychain : public Keychain {
 public:
  Expected<std::optional<std::string>, std::string> get(std::string_view account) override;
  Expected<void, std::string> set(std::string_view account, std::string_view text) override;
  Expected<void, std::string> remove(std::string_view account) override;

  // Every later call for `account` fails with `text` (none: works again).
  void fail(std::string_view account, std::optional<std::string> text);
  std::map<std::string, std::string> items() const;
  void put(std::string_view account, std::string_view text);

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::string, std::less<>> items_;
  std::map<std::string, std::string, std::less<>> failures_;
};

// The vault over a keychain: accounts "device_uid", "device_token", "device_email" and
// "device_pin_failures", and "stale_devices" beside the registration. It keeps
// nothing itself; every call goes to the keychain. Any thread.
class KeychainVault : public Vault {
 public:
  explicit KeychainVault(std::shared_ptr<Keychain> keychain);

  // None unless uid and token are both present and not empty; a missing e-mail loads as "".
  std::optional<DeviceRegistration> load() override;
  // Writes uid, token and e-mail in that order and stops at the first failure.
  Expected<void, std::string> save(const DeviceRegistration& registration) override;
  // Deletes the three items, ignoring every failure.
  void clear() override;
  std::string backend_name() const override { return "keychain"; }
  // Kept as "<device_uid>:<count>" under "device_pin_failures", so that a count can never be
  // read for another registration than the one it was counted for.
  std::optional<std::uint32_t> pin_failures(std::string_view device_uid) override;
  void set_pin_failures(std::string_view device_uid, std::optional<std::uint32_t> failures) override;
  // One line per device under "stale_devices": the identifier, a tab, the e-mail address.
  std::vector<StaleDevice> stale_devices() override;
  Expected<void, std::string> set_stale_devices(const std::vector<StaleDevice>& devices) override;

 private:
  std::optional<std::string> get(std::string_view account);
  std::shared_ptr<Keychain> keychain_;
};

}  // namespace vorlo::vault
