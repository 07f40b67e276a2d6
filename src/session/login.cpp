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

// A level that is missing, not an integer or too large for int64 reads as 0. The JSON library also
// calls unsigned numbers integers, hence the explicit exclusion before the signed read.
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

// Only a non-empty uid is required. Other text members that are missing or of another type become
// empty strings, and a missing or non-boolean otp leaves the field's default.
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

// Returns the whole trimmed `name=value` part, not just the value: "a=1; _barong_session=x" gives
// "_barong_session=x". One byte outside printable ASCII and tab rejects the entire header,
// wherever it stands.
std::optional<std::string> pick_session_cookie(std::string_view header) {
  for (char c : header) {
    auto b = static_cast<unsigned char>(c);
    if ((b < 0x20 || b > 0x7E) && b != '\t') return std::nullopt;
  }
  while (true) {
    auto semi = header.find(';');
    // For the last part `semi` is npos, and substr then takes the rest of the header.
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
  // The port is written only when it differs from the scheme's default: an https origin on 8443
  // gives wss with ":8443", one on 443 gives no port.
  if (origin.has_port() && !origin.port().empty() && origin.port_number() != (secure ? 443 : 80)) {
    url += ":";
    url += origin.port();
  }
  url += kStreamPath;
  // The uid goes into the query unescaped, so only plain ASCII letters and digits are let in.
  // "ID12" adds "&stream=private.ID12.inbox"; any other uid still gets the two base streams,
  // without the inbox.
  if (uid && !uid->empty() && alphanumeric(*uid)) {
    url += "&stream=private.";
    url += *uid;
    url += ".inbox";
  }
  return url;
}

namespace {

// Steps of `establish_session` after the status: "session:changed", the session cookie of
// `client` and the stream. Under the transition mutex.
void announce_and_stream(Session& session, const net::HttpClient& client) {
  net::NetState& net = *session.net;
  emit_session_changed(session);

  std::optional<std::string> cookie;
  if (auto header = client.cookies_for(net.origin().buffer())) cookie = pick_session_cookie(*header);
  // Without the cookie the session stays established and announced; only the stream is left out.
  if (!cookie) {
    log::warn(kTarget, "oturum çerezi kavanozda yok; WS başlatılmadı");
    return;
  }
  std::optional<std::string> uid;
  {
    // The uid is copied out under the lock, so the mutex is free again before the stream starts.
    std::lock_guard lock(session.mutex);
    if (session.user) uid = session.user->uid;
  }
  if (session.ws) {
    ws::WsTaskInputs inputs{stream_url(net.origin(), uid), std::move(*cookie), net.user_agent()};
    ws::start_ws(session.app, *session.ws, std::move(inputs));
  }
}

// An absent or empty token clears the stored one, so the token of an earlier session cannot go on
// being used under the new one.
void store_csrf_token(net::NetState& net, std::optional<std::string> csrf_token) {
  if (csrf_token && !csrf_token->empty()) {
    net.set_csrf_token(std::move(*csrf_token));
  } else {
    net.clear_csrf_token();
  }
}

// Every state but "pending" counts as active, including the empty one of an answer that had no
// state.
SessionStatus status_for(const UserProfile& user) {
  return user.state == "pending" ? SessionStatus::PendingEmail : SessionStatus::Active;
}

// Establishes `login` for the ticket's generation while it lasts; false, with nothing changed,
// once something superseded it. While the generation lasts the ticket's client is the
// gateway's: the client is replaced only by a section that starts or ends a current generation.
bool establish_if_current(Session& session, const LoginTicket& ticket, LoginUser& login) {
  std::lock_guard transition(session.transition);
  {
    // The session mutex is released between this check and the writes below. The check still holds
    // there because `begin_login` and `lose_session` raise the generation only under the
    // transition mutex, which is kept throughout.
    std::lock_guard lock(session.mutex);
    if (session.generation != ticket.generation) return false;
  }
  // Stored before the generation is settled: from then on `session_api_call` takes requests as
  // belonging to this session, and they need its token.
  store_csrf_token(*session.net, login.csrf_token);
  {
    std::lock_guard lock(session.mutex);
    session.status = status_for(login.user);
    session.user = login.user;
    session.settled = ticket.generation;
    if (session.pending && session.pending->generation == ticket.generation) session.pending.reset();
  }
  announce_and_stream(session, ticket.client);
  return true;
}

}  // namespace

ApiError login_superseded() { return ipc_error_from_message("login superseded"); }
ApiError login_in_progress() { return ipc_error_from_message("login in progress"); }

// Unlike `establish_if_current` this takes no ticket and checks nothing: it settles whatever
// generation is current and streams with the gateway's present client.
UserProfile establish_session(Session& session, UserProfile user, std::optional<std::string> csrf_token) {
  std::lock_guard transition(session.transition);
  store_csrf_token(*session.net, std::move(csrf_token));
  {
    std::lock_guard lock(session.mutex);
    session.status = status_for(user);
    session.user = user;
    session.settled = session.generation;
  }
  announce_and_stream(session, session.net->client());
  return user;
}

// Refuses a second login of the kind already pending, while one of the other kind takes over. If a
// password login holds generation 5 and a PIN login then begins, the PIN login gets 6 and the
// password login finds itself superseded when its answer comes. Until `settled` catches up with
// the new generation, `session_api_call` has no generation to act for, so a 401 in that time ends
// nothing.
std::optional<LoginTicket> begin_login(Session& session, PendingKind kind) {
  LoginTicket ticket;
  {
    std::lock_guard transition(session.transition);
    {
      std::lock_guard lock(session.mutex);
      if (session.pending && session.pending->kind == kind) return std::nullopt;
      ticket.generation = ++session.generation;
      session.pending = Pending{ticket.generation, kind};
    }
    // The old stream stops and the client is replaced under the same transition lock as the
    // generation change, so no other transition can come between them and the ticket's client
    // belongs to its generation.
    stop_ws(session);
    ticket.client = net::rebuild_http_client(*session.net);
  }
  new_generation_started(session);
  return ticket;
}

// Settles the generation without touching status or user, so a locked user stays locked and can
// try again. A superseded ticket changes nothing, since the pending entry is by then the newer
// login's.
void end_failed_login(Session& session, const LoginTicket& ticket) {
  std::lock_guard lock(session.mutex);
  if (session.generation != ticket.generation) return;
  session.settled = ticket.generation;
  if (session.pending && session.pending->generation == ticket.generation) session.pending.reset();
}

// Ends a login whose answer was good in one of two ways. If the ticket is still current, the
// session is established and the profile is returned once the removal of stale devices has
// finished. Otherwise the server session just opened belongs to nobody here, so it is deleted with
// the ticket's own client and token, and the caller gets an error.
shell::Task<Result<UserProfile>> finish_login(Session& session, LoginTicket ticket, LoginUser login) {
  if (establish_if_current(session, ticket, login)) {
    // Devices this computer left live for this account go now that its session can remove them.
    std::optional<std::string> token;
    // Copied, not moved, and passed on with the ticket's client: the removal then acts with this
    // login's credentials even if another login replaces the gateway's during the wait.
    if (login.csrf_token && !login.csrf_token->empty()) token = login.csrf_token;
    net::Credentials own{ticket.client, std::move(token)};
    co_await remove_stale_devices(session, ticket.generation, login.user.email, std::move(own));
    co_return std::move(login.user);
  }
  log::info(kTarget, "giriş geçersiz: oturum kuşağı değişti", {{"uid", login.user.uid}});
  std::optional<std::string> token;
  if (login.csrf_token && !login.csrf_token->empty()) token = std::move(login.csrf_token);
  // Named: GCC 12 mishandles non-trivial temporaries inside a co_await operand.
  net::Credentials opened{std::move(ticket.client), std::move(token)};
  co_await delete_server_session(session, std::move(opened));
  co_return fail(login_superseded());
}

shell::Task<Result<UserProfile>> auth_login(Session& session, lock::LockState& lock, std::string email,
                                            std::string password, std::optional<std::string> otp_code) {
  lock::touch_activity(lock);
  auto ticket = begin_login(session, PendingKind::PasswordLogin);
  if (!ticket) co_return fail(login_in_progress());
  shell::Json body = shell::Json::object();
  body["email"] = std::move(email);
  body["password"] = std::move(password);
  if (otp_code && !otp_code->empty()) body["otp_code"] = std::move(*otp_code);
  // A copy, because `finish_login` still needs the ticket's client, with the cookies of this
  // answer, to open the stream or delete the server session.
  net::HttpClient client = ticket->client;
  std::string path = "/barong/identity/sessions";
  auto answer = co_await net::login_request(session.net, std::move(client), std::move(path), std::move(body),
                                            kLoginTimeoutMs);
  if (!answer.ok()) {
    // Each failure after `begin_login` has to pass through here; a pending entry left behind would
    // refuse further password logins as already in progress.
    end_failed_login(session, *ticket);
    co_return fail(std::move(answer).error());
  }
  auto parsed = parse_login_user(answer->data);
  if (!parsed.ok()) {
    end_failed_login(session, *ticket);
    co_return fail(std::move(parsed).error());
  }
  log::info(kTarget, "giriş", {{"uid", parsed->user.uid}, {"state", parsed->user.state}});
  LoginTicket own = std::move(*ticket);
  LoginUser login = std::move(parsed).value();
  co_return co_await finish_login(session, std::move(own), std::move(login));
}

}  // namespace vorlo::session
