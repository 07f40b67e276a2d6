// Stored keyring values on arbitrary bytes: the item reader keeps UTF-8 text only, and the vault
// loads a registration only when the identifier and token are both there and not empty,
// exactly as stored; a saved registration loads back unchanged.
//
// Input: one flag byte (which of the three items exist), then the three values split at 0xFF.

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "base/utf8.hpp"
#include "vault/vault.hpp"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto text = vorlo::vault::keychain_item_text(bytes);
  if (text.ok()) check(*text == bytes && vorlo::valid_utf8(*text));
  if (size == 0) return 0;

  const std::uint8_t flags = data[0];
  std::string_view rest = bytes.substr(1);
  std::string values[3];
  for (auto& v : values) {
    auto cut = rest.find('\xFF');
    v = std::string(rest.substr(0, cut));
    rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
  }
  auto keychain = std::make_shared<vorlo::vault::MemoryKeychain>();
  const char* accounts[] = {"device_uid", "device_token", "device_email"};
  for (int i = 0; i < 3; ++i) {
    if (flags & (1u << i)) keychain->put(accounts[i], values[i]);
    if (flags & (8u << i)) keychain->fail(accounts[i], std::string("locked"));
  }
  vorlo::vault::KeychainVault vault(keychain);
  auto loaded = vault.load();
  const bool readable_uid = (flags & 1u) && !(flags & 8u) && !values[0].empty();
  const bool readable_token = (flags & 2u) && !(flags & 16u) && !values[1].empty();
  check(loaded.has_value() == (readable_uid && readable_token));
  if (loaded) {
    check(loaded->device_uid == values[0] && loaded->device_token == values[1]);
    const bool email = (flags & 4u) && !(flags & 32u);
    check(loaded->email == (email ? values[2] : std::string()));
  }

  auto fresh = std::make_shared<vorlo::vault::MemoryKeychain>();
  vorlo::vault::KeychainVault other(fresh);
  const vorlo::vault::DeviceRegistration registration{values[0], values[1], values[2]};
  check(other.save(registration).ok());
  auto again = other.load();
  check(again.has_value() == (!values[0].empty() && !values[1].empty()));
  if (again) check(*again == registration);
  other.clear();
  check(fresh->items().empty());
  return 0;
}
