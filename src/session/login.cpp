// Password login and the establishment of a server session, shared with the PIN login.

#include <limits>

#include "log/log.hpp"
#include "session/session.hpp"

namespace vorlo::session {
namespace {

constexpr std::uint64_t kLoginTimeoutMs = 15'000;
constexpr std::string_view kSessionCookie = "_barong_session";
constexpr std::string_view kStreamPath = "/api/v2/ranger/private/?stream=balances&stream=deposit_address";

std::string text_member(const shell::Json& data, const char* key) {
  auto it = data.find(key);
  return it != data.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::int64_t level_member(const shell::Json& data) {
  auto it = data.find("level");
  if (it == data.end()) return 0;
  if (it->is_number_integer() && !it->is_number_unsigned()) return it->get<std::int64_t>();
  if (it->is_number_unsigned()) {
    auto v = it->get<std::uint64_t>();
    if (v <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return static_cast<std::int64_t>(v);
  }
  return 0;
}

bool alphanumeric(std::string_view text) {
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
  }
  return true;
}

std::string_view trim(std::string_view s) {
  constexpr std::string_view ws = " \t\r\n\f\v";
  auto b = s.find_first_not_of(ws);
  if (b == std::string_view::npos) return {};
  auto e = s.find_last_not_of(ws);
  return s.substr(b, e - b + 1);
}

}  // namespace

Result<LoginUser> parse_login_user(const shell::Json& data) {
  if (!data.is_object()) return fail(ipc_error_from_message("login response without uid"));
  std::string uid = text_member(data, "uid");
  if (uid.empty()) return fail(ipc_error_from_message("login response without uid"));
  LoginUser out;
  out.user.uid = std::move(uid);
  out.user.email = text_member(data, "email");
  out.user.state = text_member(data, "state");
  out.user.role = text_member(data, "role");
  out.user.level = level_member(data);
  if (auto it = data.find("otp"); it != data.end() && it->is_boolean()) out.user.otp = it->get<bool>();
  if (auto it = data.find("csrf_token"); it != data.end() && it->is_string()) out.csrf_token = it->get<std::string>();
  return out;
}

std::optional<std::string> pick_session_cookie(std::string_view header) {
  for (char c : header) {
    auto b = static_cast<unsigned char>(c);
    if ((b < 0x20 || b > 0x7E) && b != '\t') return std::nullopt;
  }
  while (true) {
    auto semi = header.find(';');
    std::string_view part = trim(header.substr(0, semi));
    if (part.substr(0, kSessionCookie.size()) == kSessionCookie) return std::string(part);
    if (semi == std::string_view::npos) return std::nullopt;
    header.remove_prefix(semi + 1);
  }
}

std::string stream_url(const boost::urls::url& origin, std::optional<std::string_view> uid) {
  const bool secure = origin.scheme() == "https";
  std::string url = secure ? "wss://" : "ws://";
  // The gateway's origin already holds the host in its serialized form and no default port.
  const std::string host(origin.encoded_host());
  url += host.empty() ? std::string("localhost") : host;
  if (origin.has_port() && !origin.port().empty() && origin.port_number() != (secure ? 443 : 80)) {
    url += ":";
    url += origin.port();
  }
  url += kStreamPath;
  if (uid && !uid->empty() && alphanumeric(*uid)) {
    url += "&stream=private.";
    url += *uid;
    url += ".inbox";
  }
  return url;
}

UserProfile establish_session(Session& session, UserProfile user, std::optional<std::string> csrf_token) {
  net::NetState& net = *session.net;
  if (csrf_token && !csrf_token->empty()) {
    net.set_csrf_token(std::move(*csrf_token));
  } else {
    net.clear_csrf_token();
  }
  {
    std::lock_guard lock(session.mutex);
    session.status = user.state == "pending" ? SessionStatus::PendingEmail : SessionStatus::Active;
    session.user = user;
  }
  emit_session_changed(session);

  std::optional<std::string> cookie;
  if (auto header = net.session_cookies()) cookie = pick_session_cookie(*header);
  if (!cookie) {
    log::warn(kTarget, "oturum çerezi kavanozda yok; WS başlatılmadı");
    return user;
  }
  std::optional<std::string> uid;
  {
    std::lock_guard lock(session.mutex);
    if (session.user) uid = session.user->uid;
  }
  if (session.ws) {
    ws::WsTaskInputs inputs{stream_url(net.origin(), uid), std::move(*cookie), net.user_agent()};
    ws::start_ws(session.app, *session.ws, std::move(inputs));
  }
  return user;
}

shell::Task<Result<UserProfile>> auth_login(Session& session, lock::LockState& lock, std::string email,
                                            std::string password, std::optional<std::string> otp_code) {
  lock::touch_activity(lock);
  stop_ws(session);
  net::rebuild_http_client(*session.net);
  shell::Json body = shell::Json::object();
  body["email"] = std::move(email);
  body["password"] = std::move(password);
  if (otp_code && !otp_code->empty()) body["otp_code"] = std::move(*otp_code);
  auto answer = co_await net::login_request(session.net, "/barong/identity/sessions", std::move(body), kLoginTimeoutMs);
  if (!answer.ok()) co_return fail(std::move(answer).error());
  auto parsed = parse_login_user(answer->data);
  if (!parsed.ok()) co_return fail(std::move(parsed).error());
  log::info(kTarget, "giriş", {{"uid", parsed->user.uid}, {"state", parsed->user.state}});
  co_return establish_session(session, std::move(parsed->user), std::move(parsed->csrf_token));
}

}  // namespace vorlo::session
