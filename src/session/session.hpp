#pragma once
// The one login session of the application: its state, the signed-in user, the snapshot the
// pages receive, locking and logging out, and the idle and sleep lock watcher.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "lock/lock.hpp"
#include "net/net.hpp"
#include "shell/shell.hpp"
#include "vault/vault.hpp"
#include "ws/ws.hpp"

namespace vorlo::session {

inline constexpr std::string_view kTarget = "vorlo_wallet_desktop_lib::session";

enum class SessionStatus : std::uint8_t { None = 0, PendingEmail = 1, Active = 2, Locked = 3 };

std::string_view status_json_name(SessionStatus status);  // "none", "pending_email", ...
std::string_view status_log_name(SessionStatus status);   // "None", "PendingEmail", ...

// The signed-in user as the login answer gives it.
struct UserProfile {
  std::string uid;
  std::string email;
  std::string state;  // "pending": the e-mail address is not confirmed yet
  std::int64_t level = 0;
  bool otp = false;
  std::string role;

  bool operator==(const UserProfile&) const = default;
};

// {"uid", "email", "state", "level", "otp", "role"} in this order.
shell::OrderedJson user_json(const UserProfile& user);

struct SessionSnapshot {
  SessionStatus status = SessionStatus::None;
  std::optional<std::string> uid;    // present while a user record is held
  std::optional<std::string> email;  // likewise
  bool device_registered = false;
  bool bio_unlock = false;

  bool operator==(const SessionSnapshot&) const = default;
};

// {"status", "uid"?, "email"?, "deviceRegistered", "bioUnlock"} in this order.
shell::OrderedJson snapshot_json(const SessionSnapshot& snapshot);

// An operation in flight that a later one may supersede.
enum class PendingKind : std::uint8_t { PasswordLogin, PinLogin, Logout };
struct Pending {
  std::uint64_t generation = 0;
  PendingKind kind = PendingKind::PasswordLogin;
};

// Created once by setup_app and shared. `user`, `status` and the generation fields are read and
// written only in short sections under `mutex`, never across a wait.
//
// Generations: every login, lock, logout and lost session starts a new one, and an answer acts
// on the session only while its generation is still the current one. A request sent while the
// status was settled for the current generation belongs to it; its 401 ends the session only
// while that generation lasts. `transition` serialises the short sections (no wait inside) that
// start a generation or act for one, so that the stream, the client, the token and the status
// always change together for the same generation.
struct Session {
  Session(shell::Shell& app, std::shared_ptr<net::NetState> net, std::shared_ptr<vault::Vault> vault,
          std::shared_ptr<ws::WsHandle> ws)
      : app(app), net(std::move(net)), vault(std::move(vault)), ws(std::move(ws)) {}

  shell::Shell& app;
  const std::shared_ptr<net::NetState> net;
  const std::shared_ptr<vault::Vault> vault;
  const std::shared_ptr<ws::WsHandle> ws;

  std::mutex mutex;
  std::optional<UserProfile> user;
  SessionStatus status = SessionStatus::None;
  std::uint64_t generation = 0;
  std::uint64_t settled = 0;  // the generation whose outcome `status` shows
  std::optional<Pending> pending;

  std::mutex transition;

  // Called each time a login, lock, logout or lost session starts a new generation, once it has
  // started and outside the session's mutexes: whatever the windows show of the session until
  // then has to go. Runs on the operation's own thread (a command task, the idle watcher). Set
  // once, before the session is used.
  std::function<void()> on_new_generation;
};

SessionStatus session_status(Session& session);

// The generation of the signed-in session (pending_email or active) as it stands settled; none
// while nobody is signed in, while locked, and while a login, lock or logout is under way.
std::optional<std::uint64_t> signed_in_generation(Session& session);

// Runs the session's `on_new_generation`, when one is set. Outside the session's mutexes.
void new_generation_started(Session& session);

// Status and user record as one consistent pair, and whether the vault holds a registration
// that belongs to that user.
SessionSnapshot session_snapshot(Session& session);

// `registration` when it may serve `user`: with no user record any registration does; with one,
// only a registration made under the same e-mail address (or one stored without an address).
// Another account's registration is theirs: it is neither offered to this user nor removed.
std::optional<vault::DeviceRegistration> registration_for(const std::optional<UserProfile>& user,
                                                          std::optional<vault::DeviceRegistration> registration);
// The vault's registration as it may serve the session's user. Takes the session mutex.
std::optional<vault::DeviceRegistration> user_registration(Session& session);

// Logs the change and emits "session:changed" with the snapshot to every window.
void emit_session_changed(Session& session);

// Stops the private stream task, if one runs.
void stop_ws(Session& session);

// --- Backend calls, logins and the device registration (api_call.cpp, login.cpp, device.cpp).
// Every Task here runs on the asynchronous runtime; none holds the session mutex across a wait.

// Paths open without a login, and path fragments on which a 401 never ends the session.
inline constexpr std::string_view PUBLIC_PREFIXES[] = {"/barong/identity/", "/peatio/public/", "/convert/public/",
                                                       "/applogic/public/"};
inline constexpr std::string_view NO_LOGOUT_ON_401[] = {"/identity/", "/public/", "/push/"};

// A 401 that the request of `generation` received on `path`: while that generation lasts it
// signals an unconfirmed e-mail address or ends the session (stream, cookies, status,
// "session:lost"). True when the session ended.
bool end_unauthorized(Session& session, std::optional<std::uint64_t> generation, const ApiError& error,
                      const std::string& path);

// The status gate and the handling of a session-ending 401 around `net_request`.
shell::Task<Result<net::ApiCallResponse>> session_api_call(Session& session, net::ApiCallRequest request);

struct LoginUser {
  UserProfile user;
  std::optional<std::string> csrf_token;
};
// Reads the user record and the CSRF token of a login answer; fails without a usable "uid".
Result<LoginUser> parse_login_user(const shell::Json& data);

// The identifier and token of a device registration answer; fails unless both are non-empty texts.
struct DeviceAnswer {
  std::string device_uid;
  std::string device_token;
};
Result<DeviceAnswer> parse_device_answer(const shell::Json& data);

// Stores the token, moves the session to active or pending_email with `user`, emits
// "session:changed" and starts the private stream when the session cookie is in the jar.
UserProfile establish_session(Session& session, UserProfile user, std::optional<std::string> csrf_token);

// A login's own generation and the fresh client its request goes out on.
struct LoginTicket {
  std::uint64_t generation = 0;
  net::HttpClient client;
};
// Starts the generation of a login: stops the stream and replaces the client. None, with
// nothing changed, while a login of the same kind is in flight.
std::optional<LoginTicket> begin_login(Session& session, PendingKind kind);
// A login that failed: while its generation lasts, the status it left stands for it.
void end_failed_login(Session& session, const LoginTicket& ticket);
// Establishes the session of a successful login while its generation lasts. A superseded login
// establishes nothing: it deletes the server session it opened and answers `login_superseded`.
shell::Task<Result<UserProfile>> finish_login(Session& session, LoginTicket ticket, LoginUser login);

// Bridge "login superseded": a later login, a lock or a logout overtook this login.
ApiError login_superseded();
// Bridge "login in progress": a login of the same kind is already waiting for its answer.
ApiError login_in_progress();

// The private stream's URL for the gateway's origin; the inbox stream only for an alphanumeric uid.
std::string stream_url(const boost::urls::url& origin, std::optional<std::string_view> uid);
// The first "_barong_session..." part of a Cookie header value, or none (also for a value with
// bytes outside visible ASCII and tab).
std::optional<std::string> pick_session_cookie(std::string_view cookie_header);

// The login commands, after the window check. Each counts as user activity.
shell::Task<Result<UserProfile>> auth_login(Session& session, lock::LockState& lock, std::string email,
                                            std::string password, std::optional<std::string> otp_code);
// Answers the new device identifier.
shell::Task<Result<std::string>> auth_device_register(Session& session, lock::LockState& lock, std::string pin,
                                                      std::optional<std::string> otp_code,
                                                      std::optional<std::string> name);
shell::Task<Result<UserProfile>> auth_device_login(Session& session, lock::LockState& lock, std::string pin);

// PUT of the device's new PIN through the session gate; no registration answers Http 404.
shell::Task<Result<void>> pin_change(Session& session, std::string old_pin, std::string new_pin);
// Removes at the backend, through the session of `generation` while it lasts, the devices this
// computer left live for the account of `email` (a registration another replaced, or one whose
// session ended before its answer); each removed (or no longer found) one is forgotten.
shell::Task<void> remove_stale_devices(Session& session, std::uint64_t generation, std::string email,
                                       net::Credentials credentials);
// Forgets the registration; a locked session falls back to none, keeping the user record.
void vault_clear_device(Session& session);

// Ends the server session when a CSRF token is held: DELETE of the identity session with a
// 3-second limit. Best effort: a failure is logged at DEBUG and otherwise ignored.
shell::Task<void> delete_server_session(Session& session);
// The same for the server session of `credentials` (a client generation and its token).
shell::Task<void> delete_server_session(Session& session, net::Credentials credentials);

// Locks the session (no-op when already locked with no login in flight, or while logging out):
// stream stopped, server session deleted, HTTP client replaced, "lock:locked" and
// "session:changed" emitted; the user record is kept. A login in flight is superseded. Runs as
// a task; a later lock, login or logout that overtakes it leaves it without effect after the
// deletion.
shell::Task<void> lock_session(Session& session, std::string reason);

// Ends the server session and forgets the user; the device registration stays. Supersedes a
// login or lock in flight.
shell::Task<void> auth_logout(Session& session, std::string reason);

// Base readings of the watcher's clocks, taken at every pass.
struct WatcherBase {
  lock::Instant mono{};
  std::uint64_t wall = 0;
};
WatcherBase watcher_base(lock::LockState& lock);

// One pass of the watcher: sleep detection, the idle lock and the idle warning.
shell::Task<void> idle_watcher_pass(Session& session, lock::LockState& lock, WatcherBase& base);

// Runs a pass at once and then every `tick` from the start, until the process ends.
shell::Task<void> idle_watcher(std::shared_ptr<Session> session, std::shared_ptr<lock::LockState> lock,
                               std::chrono::milliseconds tick);

// Starts `idle_watcher` detached on the application's runtime.
void spawn_idle_watcher(shell::Shell& app, std::shared_ptr<Session> session, std::shared_ptr<lock::LockState> lock,
                        std::chrono::milliseconds tick = std::chrono::seconds(5));

}  // namespace vorlo::session
