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

SessionSnapshot session_snapshot(Session& session) {
  SessionSnapshot s;
  std::lock_guard lock(session.mutex);
  s.status = session.status;
  if (session.user) {
    s.uid = session.user->uid;
    s.email = session.user->email;
  }
  s.device_registered = session.vault && session.vault->load().has_value();
  s.bio_unlock = false;
  return s;
}

void emit_session_changed(Session& session) {
  auto snapshot = session_snapshot(session);
  log::info(kTarget, "session:changed",
            {{"status", status_log_name(snapshot.status)}, {"device", snapshot.device_registered}});
  session.app.emit("session:changed", snapshot_json(snapshot));
}

void stop_ws(Session& session) {
  if (session.ws) ws::stop_ws(*session.ws);
}

shell::Task<void> delete_server_session(Session& session) {
  if (!session.net || !session.net->csrf_token()) co_return;
  net::ApiCallRequest request;
  request.method = "DELETE";
  request.path = "/barong/identity/sessions";
  request.timeout_ms = 3000;
  auto result = co_await net::net_request(session.net, std::move(request));
  if (!result.ok()) {
    log::debug(kTarget, "DELETE sessions (en iyi çaba)", {{"error", api_error_display(result.error())}});
  }
}

namespace {

// The server session is gone or abandoned: a new client with an empty jar and no CSRF token.
void drop_http_state(Session& session) {
  if (session.net) net::rebuild_http_client(*session.net);
}

}  // namespace

shell::Task<void> lock_session(Session& session, std::string reason) {
  if (session_status(session) == SessionStatus::Locked) co_return;
  log::info(kTarget, "kilit", {{"reason", reason}});
  stop_ws(session);
  co_await delete_server_session(session);
  drop_http_state(session);
  {
    std::lock_guard lock(session.mutex);
    session.status = SessionStatus::Locked;
  }
  shell::Json payload = shell::Json::object();
  payload["reason"] = reason;
  session.app.emit("lock:locked", payload);
  emit_session_changed(session);
}

shell::Task<void> auth_logout(Session& session, std::string reason) {
  log::info(kTarget, "çıkış", {{"reason", reason}});
  stop_ws(session);
  co_await delete_server_session(session);
  drop_http_state(session);
  {
    std::lock_guard lock(session.mutex);
    session.status = SessionStatus::None;
    session.user.reset();
  }
  emit_session_changed(session);
}

}  // namespace vorlo::session
