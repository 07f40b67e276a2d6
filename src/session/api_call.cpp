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

// The server session is gone: stream and cookies go first, then the status follows the vault.
void lose_session(Session& session, const ApiError& error, const std::string& path) {
  const bool mismatch = std::find(error.codes.begin(), error.codes.end(), "authz.client_session_mismatch") !=
                        error.codes.end();
  const std::string reason = mismatch ? "ua_mismatch" : "unauthorized";
  log::warn(kTarget, "401 → oturum kaybı", {{"reason", reason}, {"path", path}});
  stop_ws(session);
  if (session.net) net::rebuild_http_client(*session.net);
  {
    std::lock_guard lock(session.mutex);
    const bool registered = session.vault && session.vault->load().has_value();
    if (registered) {
      session.status = SessionStatus::Locked;
    } else {
      session.status = SessionStatus::None;
      session.user.reset();
    }
  }
  shell::Json payload = shell::Json::object();
  payload["reason"] = reason;
  session.app.emit("session:lost", payload);
  emit_session_changed(session);
}

}  // namespace

shell::Task<Result<net::ApiCallResponse>> session_api_call(Session& session, net::ApiCallRequest request) {
  const SessionStatus status = session_status(session);
  const bool open = status == SessionStatus::PendingEmail || status == SessionStatus::Active ||
                    (status == SessionStatus::None && is_public_path(request.path));
  if (!open) {
    log::info(kTarget, "api_call oturum kapısında reddedildi",
              {{"path", request.path}, {"status", status_log_name(session_status(session))}});
    co_return fail(net::api_error_locked());
  }
  const std::string path = request.path;
  const bool skip_logout = request.skip_auth_logout;
  auto result = co_await net::net_request(session.net, std::move(request));
  if (result.ok() || result.error().status != 401) co_return result;

  const ApiError& error = result.error();
  if (skip_logout || never_logs_out(path)) co_return result;
  if (session_status(session) == SessionStatus::PendingEmail && signals_email_pending(error, path)) {
    session.app.emit("session:email_pending", shell::Json::object());
    co_return result;
  }
  lose_session(session, error, path);
  co_return result;
}

}  // namespace vorlo::session
