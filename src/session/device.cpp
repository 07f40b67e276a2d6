// Registering this computer as a device, the PIN login, the PIN change and forgetting the device.

#include <algorithm>

#include <fmt/format.h>

#include "log/log.hpp"
#include "session/session.hpp"

namespace vorlo::session {
namespace {

constexpr std::uint64_t kDeviceTimeoutMs = 15'000;
// Removing a device left behind waits no longer than the deletion of a server session does.
constexpr std::uint64_t kStaleTimeoutMs = 3'000;
constexpr std::string_view kDefaultDeviceName = "Vorlo Wallet Desktop";
// First codes of a PIN login failure after which the stored registration is useless.
constexpr std::string_view kInvalidatingCodes[] = {"identity.session.device.revoked",
                                                   "identity.session.device.invalid_params",
                                                   "identity.session.deleted"};

std::string nonempty_text(const shell::Json& data, const char* key) {
  if (!data.is_object()) return {};
  auto it = data.find(key);
  return it != data.end() && it->is_string() ? it->get<std::string>() : std::string();
}

ApiError http_error_with_code(std::uint16_t status, std::string code) {
  return net::api_error_with_code(net::api_error_http(status, std::nullopt, std::nullopt), std::move(code));
}

constexpr std::string_view kWrongPin = "identity.session.device.invalid_pin";
// Refusals of a PIN change that say the device itself is void at the backend (too many wrong
// PINs revoke it).
constexpr std::string_view kVoidDeviceCodes[] = {"identity.session.device.revoked", "resource.device.not_found"};

bool first_code_in(const ApiError& error, const auto& codes) {
  return !error.codes.empty() &&
         std::find(std::begin(codes), std::end(codes), error.codes.front()) != std::end(codes);
}

// What one answer to a PIN says about the backend's count of wrong PINs: a right PIN resets it,
// a wrong one adds one, another refusal leaves it, and without a verdict (no answer, a 5xx) the
// backend may have counted or reset it.
enum class PinVerdict { Right, Wrong, Uncounted, Unknown };

PinVerdict pin_verdict(const ApiError* error) {
  if (!error) return PinVerdict::Right;
  if (error->kind == ApiErrorKind::Locked || error->kind == ApiErrorKind::ForbiddenPath) return PinVerdict::Uncounted;
  if (!error->codes.empty() && error->codes.front() == kWrongPin) return PinVerdict::Wrong;
  if (error->kind == ApiErrorKind::Http && error->status && *error->status < 500) return PinVerdict::Uncounted;
  return PinVerdict::Unknown;
}

// Keeps the count of the device the PIN was sent for, while it is still the stored registration.
void count_pin(Session& session, const std::string& device_uid, PinVerdict verdict) {
  if (verdict == PinVerdict::Uncounted) return;
  std::lock_guard transition(session.transition);
  auto stored = session.vault->load();
  if (!stored || stored->device_uid != device_uid) return;
  std::optional<std::uint32_t> failures;
  if (verdict == PinVerdict::Right) {
    failures = 0;
  } else if (verdict == PinVerdict::Wrong) {
    if (auto known = session.vault->pin_failures(device_uid)) failures = *known + 1;
  }
  session.vault->set_pin_failures(device_uid, failures);
}

// Forgets the registration of `device_uid` that the backend voided, unless another took its place.
void forget_void_device(Session& session, const std::string& device_uid, const std::string& code) {
  {
    std::lock_guard transition(session.transition);
    auto stored = session.vault->load();
    if (!stored || stored->device_uid != device_uid) return;
    log::warn(kTarget, "cihaz kaydı sunucuda geçersiz → vault temizlendi", {{"code", code}});
    session.vault->clear();
  }
  emit_session_changed(session);
}

}  // namespace

Result<DeviceAnswer> parse_device_answer(const shell::Json& data) {
  DeviceAnswer out{nonempty_text(data, "device_uid"), nonempty_text(data, "device_token")};
  if (out.device_uid.empty() || out.device_token.empty())
    return fail(ipc_error_from_message("device response without uid/token"));
  return out;
}

namespace {

// Notes a device this computer leaves live at the backend, for its account's next session to
// remove. Under the transition mutex.
void leave_stale(Session& session, vault::StaleDevice device) {
  auto stale = session.vault->stale_devices();
  if (std::find(stale.begin(), stale.end(), device) != stale.end()) return;
  stale.push_back(std::move(device));
  if (auto kept = session.vault->set_stale_devices(stale); !kept.ok())
    log::warn(kTarget, "eski cihaz kaydı saklanamadı", {{"error", kept.error()}});
}

// Keeps the registration for the session it was asked under, only while that session lasts:
// the transition mutex holds off a lock, logout or login until the vault has it. The device a
// registration replaces, and one whose session ended first, stay live at the backend: they are
// noted for their account to remove.
bool save_if_current(Session& session, std::uint64_t generation, const vault::DeviceRegistration& registration,
                     std::optional<std::string>& vault_error) {
  std::lock_guard transition(session.transition);
  if (signed_in_generation(session) != generation) {
    leave_stale(session, {registration.device_uid, registration.email.value_or(std::string())});
    return false;
  }
  auto replaced = session.vault->load();
  if (auto saved = session.vault->save(registration); !saved.ok()) {
    vault_error = saved.error();
    leave_stale(session, {registration.device_uid, registration.email.value_or(std::string())});
    return true;
  }
  if (replaced && replaced->device_uid != registration.device_uid)
    leave_stale(session, {replaced->device_uid, replaced->email.value_or(std::string())});
  return true;
}

}  // namespace

shell::Task<Result<std::string>> auth_device_register(Session& session, lock::LockState& lock, std::string pin,
                                                      std::optional<std::string> otp_code,
                                                      std::optional<std::string> name) {
  lock::touch_activity(lock);
  // The registration belongs to the session it is asked under; a login, lock or logout still
  // under way has none to give it.
  const auto generation = signed_in_generation(session);
  if (!generation) co_return fail(net::api_error_locked());
  std::string email;
  {
    std::lock_guard guard(session.mutex);
    if (session.user) email = session.user->email;
  }
  shell::Json body = shell::Json::object();
  body["pin"] = std::move(pin);
  body["name"] = name ? std::move(*name) : std::string(kDefaultDeviceName);
  if (otp_code && !otp_code->empty()) body["otp_code"] = std::move(*otp_code);
  std::string path = "/barong/resource/devices";
  auto answer = co_await net::login_request(session.net, path, std::move(body), kDeviceTimeoutMs);
  if (!answer.ok()) {
    // A 401 here is the session gone, as for any authenticated call.
    if (answer.error().status == 401) end_unauthorized(session, generation, answer.error(), path);
    co_return fail(std::move(answer).error());
  }

  auto device = parse_device_answer(answer->data);
  if (!device.ok()) co_return fail(std::move(device).error());
  std::string device_uid = std::move(device->device_uid);
  std::optional<std::string> vault_error;
  const vault::DeviceRegistration registration{device_uid, std::move(device->device_token), std::move(email)};
  if (!save_if_current(session, *generation, registration, vault_error)) {
    // A later session (perhaps another user's) must not inherit this device.
    log::info(kTarget, "cihaz kaydı geçersiz: oturum kuşağı değişti", {{"device_uid", device_uid}});
    co_return fail(net::api_error_locked());
  }
  if (vault_error) co_return fail(ipc_error_from_message("vault: " + *vault_error));
  log::info(kTarget, "cihaz kaydedildi", {{"device_uid", device_uid}, {"backend", session.vault->backend_name()}});
  emit_session_changed(session);
  co_return device_uid;
}

shell::Task<Result<UserProfile>> auth_device_login(Session& session, lock::LockState& lock, std::string pin) {
  lock::touch_activity(lock);
  // A locked user opens only their own registration.
  auto registration = user_registration(session);
  if (!registration) co_return fail(http_error_with_code(401, "identity.session.device.invalid_params"));
  auto ticket = begin_login(session, PendingKind::PinLogin);
  if (!ticket) co_return fail(login_in_progress());
  const std::string device_uid = registration->device_uid;
  shell::Json body = shell::Json::object();
  body["device_uid"] = std::move(registration->device_uid);
  body["device_token"] = std::move(registration->device_token);
  body["pin"] = std::move(pin);
  net::HttpClient client = ticket->client;
  std::string path = "/barong/identity/sessions/device";
  auto answer =
      co_await net::login_request(session.net, std::move(client), std::move(path), std::move(body), kDeviceTimeoutMs);
  // The backend counted this PIN whichever generation asked.
  count_pin(session, device_uid, pin_verdict(answer.ok() ? nullptr : &answer.error()));
  if (!answer.ok()) {
    end_failed_login(session, *ticket);
    const ApiError& error = answer.error();
    // The registration itself is void, whichever generation asked.
    if (first_code_in(error, kInvalidatingCodes)) forget_void_device(session, device_uid, error.codes.front());
    co_return fail(std::move(answer).error());
  }
  auto parsed = parse_login_user(answer->data);
  if (!parsed.ok()) {
    end_failed_login(session, *ticket);
    co_return fail(std::move(parsed).error());
  }
  log::info(kTarget, "PIN girişi", {{"uid", parsed->user.uid}});
  LoginTicket own = std::move(*ticket);
  LoginUser login = std::move(parsed).value();
  co_return co_await finish_login(session, std::move(own), std::move(login));
}

shell::Task<Result<void>> pin_change(Session& session, std::string old_pin, std::string new_pin) {
  auto registration = user_registration(session);
  if (!registration) co_return fail(http_error_with_code(404, "resource.device.not_found"));
  net::ApiCallRequest request;
  request.method = "PUT";
  request.path = fmt::format("/barong/resource/devices/{}/pin", registration->device_uid);
  shell::Json body = shell::Json::object();
  body["old_pin"] = std::move(old_pin);
  body["new_pin"] = std::move(new_pin);
  request.body = net::JsonBody{std::move(body)};
  request.timeout_ms = kDeviceTimeoutMs;
  auto answer = co_await session_api_call(session, std::move(request));
  // Wrong old PINs count toward the same limit as the lock screen's.
  count_pin(session, registration->device_uid, pin_verdict(answer.ok() ? nullptr : &answer.error()));
  if (!answer.ok()) {
    const ApiError& error = answer.error();
    if (error.kind == ApiErrorKind::Http && first_code_in(error, kVoidDeviceCodes))
      forget_void_device(session, registration->device_uid, error.codes.front());
    co_return fail(std::move(answer).error());
  }
  co_return Result<void>();
}

shell::Task<void> remove_stale_devices(Session& session, std::uint64_t generation, std::string email,
                                       net::Credentials credentials) {
  if (!session.vault) co_return;
  std::vector<vault::StaleDevice> mine;
  for (auto& device : session.vault->stale_devices()) {
    if (device.email == email) mine.push_back(std::move(device));
  }
  for (const auto& device : mine) {
    // Only the session that asked may act for its account.
    if (signed_in_generation(session) != generation) co_return;
    net::ApiCallRequest request;
    request.method = "DELETE";
    request.path = fmt::format("/barong/resource/devices/{}", device.device_uid);
    request.timeout_ms = kStaleTimeoutMs;
    net::Credentials own = credentials;
    auto removed = co_await net::net_request(session.net, std::move(request), std::move(own));
    // Not found: removed already, or revoked with the password change that ended it.
    if (!removed.ok() && removed.error().status != 404) {
      log::debug(kTarget, "eski cihaz kaldırılamadı", {{"device_uid", device.device_uid},
                                                       {"error", api_error_display(removed.error())}});
      continue;
    }
    log::info(kTarget, "eski cihaz sunucudan kaldırıldı", {{"device_uid", device.device_uid}});
    std::lock_guard transition(session.transition);
    auto stale = session.vault->stale_devices();
    stale.erase(std::remove(stale.begin(), stale.end(), device), stale.end());
    (void)session.vault->set_stale_devices(stale);
  }
}

void vault_clear_device(Session& session) {
  // Another account's registration is not the session user's to forget.
  if (user_registration(session)) session.vault->clear();
  {
    std::lock_guard lock(session.mutex);
    if (session.status == SessionStatus::Locked) session.status = SessionStatus::None;
  }
  emit_session_changed(session);
}

}  // namespace vorlo::session
