#pragma once
// The one login session of the application: its state, the signed-in user, the snapshot the
// pages receive, locking and logging out, and the idle and sleep lock watcher.

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "lock/lock.hpp"
#include "shell/shell.hpp"
#include "vault/vault.hpp"
#include "ws/ws.hpp"

namespace vorlo::net {
struct NetState;
}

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

// Created once by setup_app and shared. `user` and `status` are read and written only in short
// sections under `mutex`, never across a wait.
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
};

SessionStatus session_status(Session& session);

// Status and user record as one consistent pair, and whether the vault holds a registration.
SessionSnapshot session_snapshot(Session& session);

// Logs the change and emits "session:changed" with the snapshot to every window.
void emit_session_changed(Session& session);

// Stops the private stream task, if one runs.
void stop_ws(Session& session);

// Locks the session (no-op when already locked): stream stopped, "lock:locked" and
// "session:changed" emitted; the user record is kept. Runs as a task.
shell::Task<void> lock_session(Session& session, std::string reason);

// Ends the server session and forgets the user; the device registration stays.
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
