// The session gate of the page's backend calls and the 401 that ends a session.

#include <algorithm>

#include "log/log.hpp"
#include "session/session.hpp"

namespace vorlo::session {
namespace {

bool is_public_path(std::string_view path) {
  return std::any_of(std::begin(PUBLIC_PREFIXES), std::end(PUBLIC_PREFIXES),
                     [&](std::string_view prefix) { return path.substr(0, prefix.size()) == prefix; });
}

bool never_logs_out(std::string_view path) {
  return std::any_of(std::begin(NO_LOGOUT_ON_401), std::end(NO_LOGOUT_ON_401),
                     [&](std::string_view fragment) { return path.find(fragment) != std::string_view::npos; });
}

bool signals_email_pending(const ApiError& error, std::string_view path) {
  if (path.find("/peatio/") == std::string_view::npos) return false;
  return std::any_of(error.codes.begin(), error.codes.end(), [](const std::string& code) {
    return code.find("jwt") != std::string::npos || code.find("decode") != std::string::npos;
  });
}

bool is_current(Session& session, std::uint64_t generation) {
  std::lock_guard lock(session.mutex);
  return session.generation == generation;
}

// The server session of `generation` is gone: stream and cookies go first, then the status
// follows the vault. Nothing happens once a later generation began; false then.
bool lose_session(Session& session, std::uint64_t generation, const ApiError& error, const std::string& path) {
  std::lock_guard transition(session.transition);
  {
    std::lock_guard lock(session.mutex);
    if (session.generation != generation) return false;
    ++session.generation;
  }
  const bool mismatch = std::find(error.codes.begin(), error.codes.end(), "authz.client_session_mismatch") !=
                        error.codes.end();
  const std::string reason = mismatch ? "ua_mismatch" : "unauthorized";
  log::warn(kTarget, "401 → oturum kaybı", {{"reason", reason}, {"path", path}});
  stop_ws(session);
  if (session.net) net::rebuild_http_client(*session.net);
  {
    std::lock_guard lock(session.mutex);
    // Locked only for a user whose own registration can open it again.
    const bool registered = session.vault && registration_for(session.user, session.vault->load()).has_value();
    if (registered) {
      session.status = SessionStatus::Locked;
    } else {
      session.status = SessionStatus::None;
      session.user.reset();
    }
    // Settled only now: a request sent before the client was replaced must not count for it.
    session.settled = session.generation;
  }
  shell::Json payload = shell::Json::object();
  payload["reason"] = reason;
  session.app.emit("session:lost", payload);
  emit_session_changed(session);
  return true;
}

}  // namespace

bool end_unauthorized(Session& session, std::optional<std::uint64_t> generation, const ApiError& error,
                      const std::string& path) {
  // A 401 of an earlier generation belongs to a server session that is already gone or replaced.
  if (!generation || !is_current(session, *generation)) return false;
  if (session_status(session) == SessionStatus::PendingEmail && signals_email_pending(error, path)) {
    session.app.emit("session:email_pending", shell::Json::object());
    return false;
  }
  if (!lose_session(session, *generation, error, path)) return false;
  new_generation_started(session);
  return true;
}

shell::Task<Result<net::ApiCallResponse>> session_api_call(Session& session, net::ApiCallRequest request) {
  SessionStatus status;
  // The generation this request speaks for: none while a login, lock or logout is under way.
  std::optional<std::uint64_t> generation;
  {
    std::lock_guard lock(session.mutex);
    status = session.status;
    if (session.settled == session.generation) generation = session.generation;
  }
  const bool signed_in = status == SessionStatus::PendingEmail || status == SessionStatus::Active;
  const bool public_path = is_public_path(request.path);
  if (!signed_in && !(status == SessionStatus::None && public_path)) {
    log::info(kTarget, "api_call oturum kapısında reddedildi",
              {{"path", request.path}, {"status", status_log_name(session_status(session))}});
    co_return fail(net::api_error_locked());
  }
  const std::string path = request.path;
  const bool skip_logout = request.skip_auth_logout;
  Result<net::ApiCallResponse> result = fail(net::api_error_locked());
  if (public_path) {
    // A public call needs no session, and its answer may sign in an account of its own (an
    // e-mail confirmation does): it goes out apart from the session, without its cookies and
    // token, and whatever it sets stays out of the session's jar. Signed out too: a login under
    // way has already installed the client its own answer fills.
    net::Credentials apart{session.net->public_client(), std::nullopt};
    result = co_await net::net_request(session.net, std::move(request), std::move(apart));
  } else {
    result = co_await net::net_request(session.net, std::move(request));
  }
  if (result.ok() || result.error().status != 401) co_return result;
  if (skip_logout || never_logs_out(path)) co_return result;
  end_unauthorized(session, generation, result.error(), path);
  co_return result;
}

}  // namespace vorlo::session
