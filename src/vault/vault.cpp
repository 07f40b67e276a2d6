/*
 * Keeps a device's registration, its count of wrong PINs and a list of stale devices as text items
 * in a keychain. KeychainVault formats and parses these items and reaches the store through a
 * shared Keychain, which is either the desktop's Secret Service, called synchronously through
 * libsecret, or a mutex-guarded map in memory. Both stores answer a missing item with an empty
 * optional on a read but with an error on a removal. The vault treats a failed read like a missing
 * item, while save and set_stale_devices return the error of a failed write.
 */
#include "vault/vault.hpp"

#include <libsecret/secret.h>

#include <charconv>
#include <string>

namespace vorlo::vault {
namespace {

// These are the account attributes the items are stored and looked up under, so changing one
// leaves items already in a user's keychain unfound.
constexpr std::string_view kUid = "device_uid";
constexpr std::string_view kToken = "device_token";
constexpr std::string_view kEmail = "device_email";
constexpr std::string_view kPinFailures = "device_pin_failures";
constexpr std::string_view kStale = "stale_devices";

// The explicit length lets the view go without a terminator; with it, GLib also rejects text that
// has a NUL byte inside.
bool valid_utf8(std::string_view s) { return g_utf8_validate(s.data(), static_cast<gssize>(s.size()), nullptr); }

// The generic schema: items match on their attributes only, so they are the same items other
// Secret Service tools see under service/account.
const SecretSchema* generic_schema() {
  // Static because the caller gets its address, which has to outlive the call. The entry with the
  // null name ends the attribute list.
  static const SecretSchema schema = {
      "org.freedesktop.Secret.Generic",
      SECRET_SCHEMA_DONT_MATCH_NAME,
      {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"account", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, {}}},
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &schema;
}

// Takes ownership of the error: the message is copied out before the GError is freed, so the
// caller must not touch it afterwards. The fallback serves when there is no error object or it has
// no message.
std::string take_error(GError* error, std::string_view fallback) {
  std::string text = error && error->message ? error->message : std::string(fallback);
  if (error) g_error_free(error);
  return text;
}

class SecretServiceKeychain final : public Keychain {
 public:
  explicit SecretServiceKeychain(std::string service) : service_(std::move(service)) {}

  Expected<std::optional<std::string>, std::string> get(std::string_view account) override {
    // libsecret wants terminated C strings, which a string_view does not promise, hence the copy.
    const std::string acct(account);
    GError* error = nullptr;
    SecretValue* value = secret_password_lookup_binary_sync(generic_schema(), nullptr, &error, "service",
                                                            service_.c_str(), "account", acct.c_str(), nullptr);
    // A null value alone means that no item matched, so the error has to be looked at first to
    // tell a failed lookup from an absent item.
    if (error) return fail(take_error(error, "keychain lookup failed"));
    if (!value) return std::optional<std::string>{};
    gsize length = 0;
    const gchar* data = secret_value_get(value, &length);
    // The bytes belong to the SecretValue, so they are copied into a string before the reference
    // is dropped, and the result is checked only after that.
    auto text = keychain_item_text(std::string_view(data ? data : "", data ? length : 0));
    secret_value_unref(value);
    if (!text.ok()) return fail(std::move(text).error());
    return std::optional<std::string>(std::move(text).value());
  }

  Expected<void, std::string> set(std::string_view account, std::string_view text) override {
    const std::string acct(account);
    // The label is what keyring tools display; lookups go by service and account and do not depend
    // on it.
    const std::string label = "Vorlo Wallet Desktop " + acct;
    SecretValue* value = secret_value_new(text.data(), static_cast<gssize>(text.size()), "text/plain");
    GError* error = nullptr;
    const gboolean ok =
        secret_password_store_binary_sync(generic_schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value, nullptr,
                                          &error, "service", service_.c_str(), "account", acct.c_str(), nullptr);
    secret_value_unref(value);
    if (!ok || error) return fail(take_error(error, "keychain store failed"));
    return {};
  }

  Expected<void, std::string> remove(std::string_view account) override {
    const std::string acct(account);
    GError* error = nullptr;
    const gboolean removed = secret_password_clear_sync(generic_schema(), nullptr, &error, "service",
                                                        service_.c_str(), "account", acct.c_str(), nullptr);
    // The call returns false without an error when nothing matched, so the two cases are told
    // apart here and each gets its own message.
    if (error) return fail(take_error(error, "keychain delete failed"));
    if (!removed) return fail(std::string("no such item"));
    return {};
  }

 private:
  std::string service_;
};

}  // namespace

Expected<std::string, std::string> keychain_item_text(std::string_view bytes) {
  if (!valid_utf8(bytes)) return fail(std::string("keychain item is not UTF-8 text"));
  return std::string(bytes);
}

std::shared_ptr<Keychain> secret_service_keychain(std::string service) {
  return std::make_shared<SecretServiceKeychain>(std::move(service));
}

// MemoryKeychain.

Expected<std::optional<std::string>, std::string> MemoryKeychain::get(std::string_view account) {
  std::lock_guard lock(mutex_);
  // A failure planted with fail() wins over a stored item. The call is qualified because the
  // member function fail hides the namespace's helper inside this class.
  if (auto f = failures_.find(account); f != failures_.end()) return vorlo::fail(f->second);
  auto it = items_.find(account);
  if (it == items_.end()) return std::optional<std::string>{};
  return std::optional<std::string>(it->second);
}

Expected<void, std::string> MemoryKeychain::set(std::string_view account, std::string_view text) {
  std::lock_guard lock(mutex_);
  if (auto f = failures_.find(account); f != failures_.end()) return vorlo::fail(f->second);
  items_.insert_or_assign(std::string(account), std::string(text));
  return {};
}

Expected<void, std::string> MemoryKeychain::remove(std::string_view account) {
  std::lock_guard lock(mutex_);
  if (auto f = failures_.find(account); f != failures_.end()) return vorlo::fail(f->second);
  auto it = items_.find(account);
  if (it == items_.end()) return vorlo::fail(std::string("no such item"));
  items_.erase(it);
  return {};
}

// Makes get, set and remove for this account fail with the given text until it is called again
// without one; the stored item is left as it is.
void MemoryKeychain::fail(std::string_view account, std::optional<std::string> text) {
  std::lock_guard lock(mutex_);
  if (text) {
    failures_.insert_or_assign(std::string(account), std::move(*text));
  } else if (auto it = failures_.find(account); it != failures_.end()) {
    failures_.erase(it);
  }
}

std::map<std::string, std::string> MemoryKeychain::items() const {
  std::lock_guard lock(mutex_);
  return {items_.begin(), items_.end()};
}

// Unlike set, this ignores planted failures, so an item can be put in place for an account whose
// set would fail.
void MemoryKeychain::put(std::string_view account, std::string_view text) {
  std::lock_guard lock(mutex_);
  items_.insert_or_assign(std::string(account), std::string(text));
}

// KeychainVault.

KeychainVault::KeychainVault(std::shared_ptr<Keychain> keychain) : keychain_(std::move(keychain)) {}

// Folds a keychain error into "no item", so callers of the load functions cannot tell a locked or
// broken keychain from an empty one.
std::optional<std::string> KeychainVault::get(std::string_view account) {
  auto r = keychain_->get(account);
  if (!r.ok()) return std::nullopt;
  return std::move(r).value();
}

// A registration counts only with both a uid and a token that are not empty. The email is
// optional: a missing one is returned as an empty string.
std::optional<DeviceRegistration> KeychainVault::load() {
  auto uid = get(kUid);
  if (!uid) return std::nullopt;
  auto token = get(kToken);
  if (!token) return std::nullopt;
  if (uid->empty() || token->empty()) return std::nullopt;
  auto email = get(kEmail);
  return DeviceRegistration{std::move(*uid), std::move(*token), email ? std::move(*email) : std::string()};
}

// Writes uid, token and email in turn and stops at the first failure, so the PIN count is reset
// only once all three are stored. A missing email is written as empty text, which overwrites the
// one of an earlier registration.
Expected<void, std::string> KeychainVault::save(const DeviceRegistration& registration) {
  const std::string email = registration.email.value_or(std::string());
  const std::pair<std::string_view, std::string_view> items[] = {
      {kUid, registration.device_uid}, {kToken, registration.device_token}, {kEmail, email}};
  for (const auto& [account, text] : items) {
    if (auto r = keychain_->set(account, text); !r.ok()) return r;
  }
  // A new device has no wrong PINs at the backend.
  set_pin_failures(registration.device_uid, 0);
  return {};
}

// Removal errors are ignored, as an absent item also reports one. The stale device list is
// deliberately not among the accounts, so it outlives the registration.
void KeychainVault::clear() {
  for (auto account : {kUid, kToken, kEmail, kPinFailures}) (void)keychain_->remove(account);
}

std::optional<std::uint32_t> KeychainVault::pin_failures(std::string_view device_uid) {
  auto text = get(kPinFailures);
  if (!text || device_uid.empty()) return std::nullopt;
  std::string_view rest(*text);
  // The size check comes first because it keeps the index of the separator in range. The separator
  // check stops a uid that is only a prefix: "ab" does not match "abc:3", since the character
  // after it is "c".
  if (rest.size() <= device_uid.size() || rest.substr(0, device_uid.size()) != device_uid ||
      rest[device_uid.size()] != ':')
    return std::nullopt;
  rest.remove_prefix(device_uid.size() + 1);
  std::uint32_t count = 0;
  auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), count);
  // The whole remainder must be a number that fits 32 bits: with uid "abc", "abc:3" gives 3, while
  // "abc:" and "abc:3x" give none.
  if (error != std::errc() || end != rest.data() + rest.size()) return std::nullopt;
  return count;
}

// Without a count or a uid the stored item is removed, after which pin_failures answers none,
// meaning unknown rather than zero.
void KeychainVault::set_pin_failures(std::string_view device_uid, std::optional<std::uint32_t> failures) {
  if (!failures || device_uid.empty()) {
    (void)keychain_->remove(kPinFailures);
    return;
  }
  const std::string text = std::string(device_uid) + ":" + std::to_string(*failures);
  // A count that was not written must not leave an older, smaller one behind.
  if (!keychain_->set(kPinFailures, text).ok()) (void)keychain_->remove(kPinFailures);
}

std::vector<StaleDevice> KeychainVault::stale_devices() {
  std::vector<StaleDevice> out;
  auto text = get(kStale);
  if (!text) return out;
  std::string_view rest(*text);
  while (!rest.empty()) {
    auto end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    // The last line may lack its newline; find then gives npos, the line is all that is left, and
    // the emptied rest ends the loop.
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    auto tab = line.find('\t');
    // Lines without a tab or with an empty uid are skipped and the rest still read. An empty email
    // is accepted: "abc" and a tab yield uid "abc" with no email text.
    if (tab == std::string_view::npos || tab == 0) continue;
    out.push_back({std::string(line.substr(0, tab)), std::string(line.substr(tab + 1))});
  }
  return out;
}

// Replaces the whole stored list, one "uid, tab, email, newline" line per device, the form
// stale_devices parses.
Expected<void, std::string> KeychainVault::set_stale_devices(const std::vector<StaleDevice>& devices) {
  std::string text;
  for (const auto& d : devices) {
    // A field that would break the line apart is no entry of ours.
    if (d.device_uid.empty() || d.device_uid.find_first_of("\t\n") != std::string::npos ||
        d.email.find_first_of("\t\n") != std::string::npos)
      continue;
    text += d.device_uid + "\t" + d.email + "\n";
  }
  // With no usable entry the item is removed instead of being stored empty. The result of that is
  // ignored because removing an item that is not there is an error too.
  if (text.empty()) {
    (void)keychain_->remove(kStale);
    return {};
  }
  return keychain_->set(kStale, text);
}

}  // namespace vorlo::vault
