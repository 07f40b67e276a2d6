/*
 * Renders the session state as JSON and log text, and takes a session from signed in to locked or
 * signed out. Ending runs in three steps: begin_ending claims a new generation and captures the
 * credentials, the server session is deleted with no mutex held, and end_ending applies the
 * outcome if that generation is still current. Where both mutexes are needed, `transition` is
 * taken before `mutex`. Helpers such as session_snapshot lock `mutex` themselves, so they must be
 * called without it.
 */
#include "session/session.hpp"

#include "log/log.hpp"

namespace vorlo::session {

std::string_view status_json_name(SessionStatus status) {
  switch (status) {
    case SessionStatus::None: return "none";
    case SessionStatus::PendingEmail: return "pending_email";
    case SessionStatus::Active: return "active";
    case SessionStatus::Locked: return "locked";
  }
  // Reached only by a value outside the enumerators, which then reads as no session.
  return "none";
}

std::string_view status_log_name(SessionStatus status) {
  switch (status) {
    case SessionStatus::None: return "None";
    case SessionStatus::PendingEmail: return "PendingEmail";
    case SessionStatus::Active: return "Active";
    case SessionStatus::Locked: return "Locked";
  }
  return "None";
}

shell::OrderedJson user_json(const UserProfile& user) {
  shell::OrderedJson j = shell::OrderedJson::object();
  j["uid"] = user.uid;
  j["email"] = user.email;
  j["state"] = user.state;
  j["level"] = user.level;
  j["otp"] = user.otp;
  j["role"] = user.role;
  return j;
}

shell::OrderedJson snapshot_json(const SessionSnapshot& snapshot) {
  shell::OrderedJson j = shell::OrderedJson::object();
  j["status"] = status_json_name(snapshot.status);
  // Without a user record the key is left out altogether instead of being sent as null.
  if (snapshot.uid) j["uid"] = *snapshot.uid;
  if (snapshot.email) j["email"] = *snapshot.email;
  j["deviceRegistered"] = snapshot.device_registered;
  j["bioUnlock"] = snapshot.bio_unlock;
  return j;
}

SessionStatus session_status(Session& session) {
  std::lock_guard lock(session.mutex);
  return session.status;
}

std::optional<std::uint64_t> signed_in_generation(Session& session) {
  std::lock_guard lock(session.mutex);
  const bool signed_in = session.status == SessionStatus::Active || session.status == SessionStatus::PendingEmail;
  // An operation under way has raised `generation` but not yet `settled`. With both at 5 the
  // answer is 5; once a lock raises `generation` to 6 it is none, although `status` may still say
  // Active.
  if (!signed_in || session.settled != session.generation) return std::nullopt;
  return session.generation;
}

void new_generation_started(Session& session) {
  if (session.on_new_generation) session.on_new_generation();
}

std::optional<vault::DeviceRegistration> registration_for(const std::optional<UserProfile>& user,
                                                          std::optional<vault::DeviceRegistration> registration) {
  if (!registration || !user) return registration;
  // A missing address and an empty one are treated alike: the registration has no known owner and
  // passes for any user.
  const std::string& owner = registration->email.value_or(std::string());
  if (!owner.empty() && owner != user->email) return std::nullopt;
  return registration;
}

std::optional<vault::DeviceRegistration> user_registration(Session& session) {
  if (!session.vault) return std::nullopt;
  std::lock_guard lock(session.mutex);
  return registration_for(session.user, session.vault->load());
}

SessionSnapshot session_snapshot(Session& session) {
  SessionSnapshot s;
  std::lock_guard lock(session.mutex);
  s.status = session.status;
  if (session.user) {
    s.uid = session.user->uid;
    s.email = session.user->email;
  }
  // The vault is read under the same lock as the user, so the flag is judged against the very user
  // reported above. Without a vault it is false.
  s.device_registered = session.vault && registration_for(session.user, session.vault->load()).has_value();
  s.bio_unlock = false;
  return s;
}

void emit_session_changed(Session& session) {
  // One snapshot feeds both the log line and the event, so they cannot disagree, and the mutex is
  // free again before the emit.
  auto snapshot = session_snapshot(session);
  log::info(kTarget, "session:changed",
            {{"status", status_log_name(snapshot.status)}, {"device", snapshot.device_registered}});
  session.app.emit("session:changed", snapshot_json(snapshot));
}

void stop_ws(Session& session) {
  if (session.ws) ws::stop_ws(*session.ws);
}

shell::Task<void> delete_server_session(Session& session) {
  if (!session.net) co_return;
  // Named: GCC 12 mishandles non-trivial temporaries inside a co_await operand.
  net::Credentials current{session.net->client(), session.net->csrf_token()};
  co_await delete_server_session(session, std::move(current));
}

shell::Task<void> delete_server_session(Session& session, net::Credentials credentials) {
  // Without a CSRF token no request is sent, and the caller simply carries on.
  if (!session.net || !credentials.csrf_token) co_return;
  net::ApiCallRequest request;
  request.method = "DELETE";
  request.path = "/barong/identity/sessions";
  request.timeout_ms = 3000;
  auto result = co_await net::net_request(session.net, std::move(request), std::move(credentials));
  // The error goes no further than the log, so lock_session and auth_logout still reach end_ending
  // when the server cannot be reached.
  if (!result.ok()) {
    log::debug(kTarget, "DELETE sessions (en iyi çaba)", {{"error", api_error_display(result.error())}});
  }
}

namespace {

// A lock or logout under way: its generation, and the client and token of the server session
// it ends.
struct Ending {
  std::uint64_t generation = 0;
  net::Credentials credentials;
};

enum class EndKind { Lock, Logout };

// The first section: a new generation that supersedes whatever is in flight, and the stream
// stopped. None for a lock that has nothing to do (already locked and no login under way, or a
// logout under way).
std::optional<Ending> begin_ending(Session& session, EndKind kind, const std::string& reason) {
  std::lock_guard transition(session.transition);
  Ending ending;
  {
    std::lock_guard lock(session.mutex);
    if (kind == EndKind::Lock) {
      const bool logging_out = session.pending && session.pending->kind == PendingKind::Logout;
      // A locked session with a login pending does not return here: the lock goes on and
      // supersedes that login.
      if (logging_out || (session.status == SessionStatus::Locked && !session.pending)) return std::nullopt;
    }
    // From here on, an operation holding an older number fails the generation check in end_ending.
    ending.generation = ++session.generation;
    if (kind == EndKind::Logout) {
      session.pending = Pending{ending.generation, PendingKind::Logout};
    } else {
      // A lock has no pending kind of its own; clearing the field drops the login it overtakes.
      session.pending.reset();
    }
  }
  log::info(kTarget, kind == EndKind::Lock ? "kilit" : "çıkış", {{"reason", reason}});
  stop_ws(session);
  // Captured before the wait, so the deletion goes out with the client and token of the session
  // being ended, even if a later operation replaces them meanwhile.
  if (session.net) ending.credentials = {session.net->client(), session.net->csrf_token()};
  return ending;
}

// The last section: only while the generation lasts, the client is replaced, the status set and
// the change announced; a later operation that superseded this one owns all of that.
void end_ending(Session& session, EndKind kind, std::uint64_t generation, const std::string& reason) {
  std::lock_guard transition(session.transition);
  {
    std::lock_guard lock(session.mutex);
    // Example: a lock took generation 6 and a logout then took 7 during the deletion. The lock
    // returns here, leaving client, status and events to the logout.
    if (session.generation != generation) return;
  }
  if (session.net) net::rebuild_http_client(*session.net);
  {
    std::lock_guard lock(session.mutex);
    if (kind == EndKind::Lock) {
      // The user record stays, so snapshots of a locked session still carry uid and email, and
      // registrations are still matched against that user.
      session.status = SessionStatus::Locked;
    } else {
      session.status = SessionStatus::None;
      session.user.reset();
    }
    // Set together with the status under one lock, so no reader sees the new status with the old
    // settled generation.
    session.settled = generation;
    if (session.pending && session.pending->generation == generation) session.pending.reset();
  }
  if (kind == EndKind::Lock) {
    shell::Json payload = shell::Json::object();
    payload["reason"] = reason;
    session.app.emit("lock:locked", payload);
  }
  // Must stay outside the block above: it locks `mutex` itself, and a std::mutex cannot be taken
  // twice by one thread.
  emit_session_changed(session);
}

}  // namespace

shell::Task<void> lock_session(Session& session, std::string reason) {
  auto ending = begin_ending(session, EndKind::Lock, reason);
  if (!ending) co_return;
  // Runs after begin_ending has released both mutexes and before the wait, so the callback does
  // not depend on how long the server takes.
  new_generation_started(session);
  co_await delete_server_session(session, std::move(ending->credentials));
  end_ending(session, EndKind::Lock, ending->generation, reason);
}

shell::Task<void> auth_logout(Session& session, std::string reason) {
  // Needs no check for none, since begin_ending returns none only for a lock. A repeated logout
  // therefore starts another generation and supersedes the first.
  auto ending = begin_ending(session, EndKind::Logout, reason);
  new_generation_started(session);
  co_await delete_server_session(session, std::move(ending->credentials));
  end_ending(session, EndKind::Logout, ending->generation, reason);
}

}  // namespace vorlo::session
