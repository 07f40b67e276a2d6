/*
 * Covers login from the parsing of the reply to the session it leaves behind. The first three
 * tests call the pure helpers for the user, the stream address and the session cookie with tables
 * of inputs. The others run auth_login against a fake backend and check the request, the status,
 * the token and cookies held by the client, and the session:changed event. A login starts from an
 * empty cookie jar, so even a failed one costs the old server session.
 */
#include <gtest/gtest.h>

#include "auth_fixture.hpp"
#include "log/log.hpp"

namespace vorlo::session {
namespace {

TEST(ParseLoginUser, ReadsMembersLeniently) {
  // A member of the wrong type falls back to a default instead of failing the login. Levels must
  // be integers that fit 64 bits signed: 2.5 and "3" become 0, and 18446744073709551615 becomes 0
  // too, where a plain cast would give -1. A negative level is kept.
  struct Case {
    const char* name;
    Json data;
    std::int64_t level;
    std::optional<std::string> csrf;
  } cases[] = {
      {"negative level", Json{{"uid", "U1"}, {"level", -3}, {"csrf_token", "t"}}, -3, "t"},
      {"fractional level", Json{{"uid", "U1"}, {"level", 2.5}}, 0, std::nullopt},
      {"level as text", Json{{"uid", "U1"}, {"level", "3"}, {"csrf_token", 5}}, 0, std::nullopt},
      {"level beyond 64 bits signed", Json{{"uid", "U1"}, {"level", 18446744073709551615ull}}, 0, std::nullopt},
      {"empty token is kept as given", Json{{"uid", "U1"}, {"level", 7}, {"csrf_token", ""}}, 7, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto parsed = parse_login_user(c.data);
    ASSERT_TRUE(parsed.ok());
    EXPECT_EQ(parsed->user.level, c.level);
    EXPECT_EQ(parsed->csrf_token, c.csrf);
  }
  auto full = parse_login_user(Json{{"uid", "U1"}, {"email", 3}, {"state", "pending"}, {"otp", "yes"}, {"role", "x"}});
  ASSERT_TRUE(full.ok());
  EXPECT_EQ(full->user, (UserProfile{"U1", "", "pending", 0, false, "x"}));

  // The uid is the one member a login cannot do without: missing, empty, not a string, or data
  // that is no object all give the same error.
  for (Json bad : {Json{{"email", "a@b"}}, Json{{"uid", ""}}, Json{{"uid", 12}}, Json::array({"uid"}), Json()}) {
    auto parsed = parse_login_user(bad);
    ASSERT_FALSE(parsed.ok()) << bad.dump();
    EXPECT_EQ(parsed.error(), ipc_error_from_message("login response without uid"));
  }
}

TEST(StreamUrl, FromTheGatewayOrigin) {
  // Only scheme, host and port of the base count: the path /x/api/v2 is dropped, http turns into
  // ws and https into wss, the host is lowercased and the default port 443 disappears while 8443
  // stays. The private inbox stream is added only for a usable uid; "ID-1", an empty one and none
  // at all leave it out.
  struct Case {
    const char* base;
    std::optional<std::string> uid;
    const char* url;
  } cases[] = {
      {"http://127.0.0.1:8080/x/api/v2", "ID1",
       "ws://127.0.0.1:8080/api/v2/ranger/private/?stream=balances&stream=deposit_address&stream=private.ID1.inbox"},
      {"https://api.example.com:443/api/v2", "ID1",
       "wss://api.example.com/api/v2/ranger/private/?stream=balances&stream=deposit_address&stream=private.ID1.inbox"},
      {"https://API.example.com/api/v2", "ID-1",
       "wss://api.example.com/api/v2/ranger/private/?stream=balances&stream=deposit_address"},
      {"https://api.example.com:8443/api/v2", std::nullopt,
       "wss://api.example.com:8443/api/v2/ranger/private/?stream=balances&stream=deposit_address"},
      {"http://localhost/api/v2", "",
       "ws://localhost/api/v2/ranger/private/?stream=balances&stream=deposit_address"},
  };
  for (const auto& c : cases) {
    auto net = net::NetState::create(c.base);
    ASSERT_TRUE(net.ok()) << c.base;
    std::optional<std::string_view> uid;
    if (c.uid) uid = *c.uid;
    EXPECT_EQ(stream_url((*net)->origin(), uid), c.url) << c.base;
  }
}

TEST(SessionCookie, PicksTheFirstSessionPart) {
  // Matching is by the prefix _barong_session, so the _v2 name counts and the first match wins.
  // Spaces around a part are trimmed but a tab inside the value stays. A value with a line feed or
  // non-ASCII bytes yields nothing.
  struct Case {
    std::string header;
    std::optional<std::string> cookie;
  } cases[] = {
      {"theme=dark; _barong_session=abc; lang=en", "_barong_session=abc"},
      {"_barong_session_v2=x;_barong_session=y", "_barong_session_v2=x"},
      {"  _barong_session=a\tb ;", "_barong_session=a\tb"},
      {"theme=dark; lang=en", std::nullopt},
      {"", std::nullopt},
      {"_barong_session=caf\xC3\xA9", std::nullopt},
      {"_barong_session=a\nb", std::nullopt},
      {"barong_session=x", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(pick_session_cookie(c.header), c.cookie) << c.header;
}

TEST_F(AuthTest, LoginSendsTheBodyAndEstablishesTheSession) {
  route_login();
  // An empty or null otpCode is left out of the body; a filled one is sent as otp_code.
  struct Case {
    Json args;
    Json body;
  } cases[] = {
      {Json{{"email", "a@b.c"}, {"password", "pw"}}, Json{{"email", "a@b.c"}, {"password", "pw"}}},
      {Json{{"email", "a@b.c"}, {"password", "pw"}, {"otpCode", ""}}, Json{{"email", "a@b.c"}, {"password", "pw"}}},
      {Json{{"email", "a@b.c"}, {"password", "pw"}, {"otpCode", nullptr}}, Json{{"email", "a@b.c"}, {"password", "pw"}}},
      {Json{{"email", "a@b.c"}, {"password", "pw"}, {"otpCode", "123456"}},
       Json{{"email", "a@b.c"}, {"otp_code", "123456"}, {"password", "pw"}}},
  };
  for (const auto& c : cases) {
    backend.clear_requests();
    log::Capture capture;
    auto r = call("auth_login", c.args);
    ASSERT_TRUE(r.ok) << r.text;
    EXPECT_EQ(r.text, R"({"uid":"ID123ABC","email":"alice@example.com","state":"active","level":3,"otp":true,"role":"member"})");
    auto posts = sent("/barong/identity/sessions");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(body_of(posts[0]), c.body);
    EXPECT_FALSE(posts[0].header("Cookie").has_value());  // a fresh jar for every login
    EXPECT_EQ(capture.count("giriş"), 1u);
  }
  EXPECT_EQ(session_status(*session), SessionStatus::Active);
  EXPECT_EQ(user(), alice());
  EXPECT_EQ(net->csrf_token(), "csrf-1");
  auto changed = shell.events_named("session:changed");
  ASSERT_FALSE(changed.empty());
  EXPECT_EQ(changed.back().text,
            R"({"status":"active","uid":"ID123ABC","email":"alice@example.com","deviceRegistered":false,"bioUnlock":false})");

  // The session's cookies and token go with the next backend call.
  backend.route("POST", "/api/v2/peatio/account/withdraws", Reply::json(201, Json::object()));
  // The caller passes neither token nor cookie; the client adds both.
  auto w = api(Json{{"method", "POST"}, {"path", "/peatio/account/withdraws"}, {"body", Json{{"json", Json::object()}}}});
  ASSERT_TRUE(w.ok) << w.text;
  auto req = sent("/peatio/account/withdraws").at(0);
  EXPECT_EQ(req.header("X-CSRF-Token"), "csrf-1");
  EXPECT_NE(req.header("Cookie").value_or("").find("_barong_session=s3cr3t"), std::string::npos);
}

TEST_F(AuthTest, LoginStatusFollowsTheExactState) {
  // Only the exact, lowercase "pending" holds the session at PendingEmail; other values, null
  // included, make it Active.
  struct Case {
    Json state;
    SessionStatus status;
  } cases[] = {{"pending", SessionStatus::PendingEmail},
               {"Pending", SessionStatus::Active},
               {"", SessionStatus::Active},
               {nullptr, SessionStatus::Active}};
  for (const auto& c : cases) {
    Json data{{"uid", "ID123ABC"}, {"state", c.state}};
    route_login(data);
    auto r = call("auth_login", Json{{"email", "a"}, {"password", "b"}});
    ASSERT_TRUE(r.ok) << r.text;
    EXPECT_EQ(session_status(*session), c.status) << c.state.dump();
  }
}

TEST_F(AuthTest, LoginWithoutTokenLeavesNone) {
  // An empty token in the reply counts as none; null here means the member is left out.
  for (Json token : {Json(""), Json()}) {
    net->set_csrf_token("stale");
    Json data{{"uid", "ID123ABC"}};
    if (!token.is_null()) data["csrf_token"] = token;
    route_login(data);
    ASSERT_TRUE(call("auth_login", Json{{"email", "a"}, {"password", "b"}}).ok);
    EXPECT_FALSE(net->csrf_token().has_value());
  }
  // Also when a token is held at that moment.
  for (std::optional<std::string> token : {std::optional<std::string>(""), std::optional<std::string>()}) {
    net->set_csrf_token("stale");
    establish_session(*session, alice(), token);
    EXPECT_FALSE(net->csrf_token().has_value());
  }
  establish_session(*session, alice(), "fresh");
  EXPECT_EQ(net->csrf_token(), "fresh");
}

TEST_F(AuthTest, FailedLoginDropsTheOldServerSession) {
  route_login();
  ASSERT_TRUE(call("auth_login", Json{{"email", "a"}, {"password", "b"}}).ok);
  ASSERT_TRUE(net->session_cookies().has_value());

  // The first reply is a 200 that fails only in parsing. Its csrf-2 must not be stored, so the
  // token is taken over only after the user has been read.
  struct Case {
    const char* name;
    Reply reply;
    const char* kind;
  } cases[] = {
      {"answer without uid", Reply::json(200, Json{{"email", "alice@example.com"}, {"csrf_token", "csrf-2"}}), "bridge"},
      {"refused", Reply::json(401, Json{{"errors", {"identity.session.invalid_login_params"}}}), "http"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    backend.route("POST", "/api/v2/barong/identity/sessions", c.reply);
    shell.clear_events();
    auto r = call("auth_login", Json{{"email", "a"}, {"password", "wrong"}});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.value["kind"], c.kind);
    if (std::string(c.kind) == "bridge") {
      EXPECT_EQ(r.value["message"], "login response without uid");
    }
    // Status and user stay, but the old cookies and token are gone and nothing was announced.
    EXPECT_EQ(session_status(*session), SessionStatus::Active);
    EXPECT_EQ(user(), alice());
    EXPECT_FALSE(net->csrf_token().has_value());
    // Looks for the old cookie's value, so an empty jar passes as well as one holding other
    // cookies.
    EXPECT_FALSE(net->session_cookies().value_or("").find("s3cr3t") != std::string::npos);
    EXPECT_TRUE(shell.events_named("session:changed").empty());
  }
}

TEST_F(AuthTest, LoginWithoutSessionCookieStartsNoStream) {
  backend.route("POST", "/api/v2/barong/identity/sessions",
                Reply::json(200, Json{{"uid", "ID123ABC"}}).header("Set-Cookie", "other=1; Path=/"));
  log::Capture capture;
  // The login itself succeeds; only the stream, which needs the session cookie, is not started. An
  // empty stop member, read under the ws mutex, shows that.
  auto r = call("auth_login", Json{{"email", "a"}, {"password", "b"}}, "main");
  ASSERT_TRUE(r.ok) << r.text;
  EXPECT_EQ(capture.count("oturum çerezi kavanozda yok; WS başlatılmadı"), 1u);
  std::lock_guard lock(session->ws->mutex);
  EXPECT_FALSE(session->ws->stop.has_value());
}

TEST_F(AuthTest, LoginFromAnotherWindowSendsNothing) {
  route_login();
  // The window is checked before anything is sent, so the backend sees no request.
  auto r = call("auth_login", Json{{"email", "a"}, {"password", "b"}}, "tray");
  EXPECT_EQ(r.value["message"], "forbidden window");
  EXPECT_TRUE(backend.requests().empty());
}

}  // namespace
}  // namespace vorlo::session
