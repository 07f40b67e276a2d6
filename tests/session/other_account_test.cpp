// One computer, two accounts: what one account's answers, links and registration may do to the
// session of another.

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "auth_fixture.hpp"

namespace vorlo::session {
namespace {

using namespace std::chrono_literals;

const Json kAlice{{"email", "alice@example.com"}, {"password", "pw"}};
const Json kBob{{"email", "bob@example.com"}, {"password", "pw"}};
const vault::DeviceRegistration kAliceDevice{"DEV1", "devtoken", "alice@example.com"};

class OtherAccountTest : public AuthTest {
 protected:
  // Password logins that answer the account of the e-mail given, each with its own cookie.
  OtherAccountTest() {
    backend.route("POST", "/api/v2/barong/identity/sessions", [](const ReceivedRequest& r) {
      const std::string email = Json::parse(r.body, nullptr, false).value("email", "");
      const std::string uid = email == "bob@example.com" ? "BOB2" : "ID123ABC";
      return Reply::json(200, Json{{"uid", uid}, {"email", email}, {"state", "active"}, {"otp", true},
                                   {"csrf_token", "csrf-" + uid}})
          .header("Set-Cookie", "_barong_session=" + uid + "; Path=/; HttpOnly");
    });
    backend.route("GET", "/api/v2/barong/resource/users/me", Reply::json(200, Json::object()));
  }

  void sign_in(const Json& who) {
    auto r = call("auth_login", who);
    ASSERT_TRUE(r.ok) << r.text;
  }
  std::optional<std::string> cookie_of_last(const std::string& path) const {
    auto requests = sent(path);
    if (requests.empty()) return std::nullopt;
    return requests.back().header("Cookie");
  }
  Json last_snapshot() const { return shell.events_named("session:changed").back().payload; }
};

// Another account's confirmation link, opened while alice is signed in: its answer signs that
// account in, and its cookie must not become alice's session.
TEST_F(OtherAccountTest, PublicAnswerNeverReplacesTheSessionCookie) {
  sign_in(kAlice);
  backend.route("POST", "/api/v2/barong/identity/users/email/confirm_code",
                Reply::json(201, Json{{"uid", "OTHER9"}, {"csrf_token", "csrf-other"}})
                    .header("Set-Cookie", "_barong_session=OTHER9; Path=/; HttpOnly"));
  auto confirm = api(Json{{"method", "POST"},
                          {"path", "/barong/identity/users/email/confirm_code"},
                          {"body", {{"json", {{"token", "tok-of-another-account"}}}}}});
  ASSERT_TRUE(confirm.ok) << confirm.text;
  // The public call went out without alice's session...
  EXPECT_EQ(cookie_of_last("/barong/identity/users/email/confirm_code"), std::nullopt);
  EXPECT_EQ(sent("/barong/identity/users/email/confirm_code").back().header("X-CSRF-Token"), std::nullopt);

  // ...and alice's own requests still carry her session alone.
  ASSERT_TRUE(api(Json{{"method", "GET"}, {"path", "/barong/resource/users/me"}}).ok);
  EXPECT_EQ(cookie_of_last("/barong/resource/users/me"), "_barong_session=ID123ABC");
  EXPECT_EQ(net->session_cookies(), "_barong_session=ID123ABC");

  // Signed out, the public jar is gone with the session's; the next public call carries nothing.
  ASSERT_TRUE(call("auth_logout").ok);
  ASSERT_TRUE(api(Json{{"method", "POST"},
                       {"path", "/barong/identity/users/email/confirm_code"},
                       {"body", {{"json", {{"token", "tok-of-another-account"}}}}}})
                  .ok);
  EXPECT_EQ(cookie_of_last("/barong/identity/users/email/confirm_code"), std::nullopt);
}

// Signed out, alice's login is on its way when another account's confirmation link is opened:
// its answer, arriving after alice's, must not land in the jar her login just filled.
TEST_F(OtherAccountTest, PublicAnswerDuringAPendingLoginStaysOutOfItsJar) {
  Reply login = Reply::json(200, Json{{"uid", "ID123ABC"}, {"email", "alice@example.com"}, {"state", "active"},
                                      {"csrf_token", "csrf-alice"}})
                    .header("Set-Cookie", "_barong_session=ID123ABC; Path=/; HttpOnly");
  login.delay = 300ms;
  backend.route("POST", "/api/v2/barong/identity/sessions", login);
  Reply confirm = Reply::json(201, Json{{"uid", "OTHER9"}, {"csrf_token", "csrf-other"}})
                      .header("Set-Cookie", "_barong_session=OTHER9; Path=/; HttpOnly");
  confirm.delay = 700ms;
  backend.route("POST", "/api/v2/barong/identity/users/email/confirm_code", confirm);

  auto signing_in = std::async(std::launch::async, [this] { return call("auth_login", kAlice); });
  for (int i = 0; i < 600 && sent("/barong/identity/sessions").empty(); ++i) std::this_thread::sleep_for(5ms);
  ASSERT_EQ(sent("/barong/identity/sessions").size(), 1u);
  auto confirmed = api(Json{{"method", "POST"},
                            {"path", "/barong/identity/users/email/confirm_code"},
                            {"body", {{"json", {{"token", "tok-of-another-account"}}}}}});
  ASSERT_TRUE(confirmed.ok) << confirmed.text;
  auto signed_in = signing_in.get();
  ASSERT_TRUE(signed_in.ok) << signed_in.text;
  EXPECT_EQ(session_status(*session), SessionStatus::Active);

  ASSERT_TRUE(api(Json{{"method", "GET"}, {"path", "/barong/resource/users/me"}}).ok);
  EXPECT_EQ(cookie_of_last("/barong/resource/users/me"), "_barong_session=ID123ABC");
  EXPECT_EQ(net->session_cookies(), "_barong_session=ID123ABC");
}

// The registration belongs to alice: bob, signed in on the same computer, is not registered,
// cannot use it, change its PIN or forget it, and his lost session does not lock onto it.
TEST_F(OtherAccountTest, AnotherAccountsRegistrationDoesNotServeTheSignedInUser) {
  vault->put(kAliceDevice);
  struct Case {
    const char* name;
    const Json& who;
    bool registered;
  } cases[] = {{"owner", kAlice, true}, {"other account", kBob, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vault->put(kAliceDevice);
    sign_in(c.who);
    EXPECT_EQ(last_snapshot()["deviceRegistered"], c.registered);
    EXPECT_EQ(call("session_state").value["deviceRegistered"], c.registered);
    auto shown = call("vault_registration");
    if (c.registered) {
      EXPECT_EQ(shown.value["deviceUid"], "DEV1") << shown.text;
    } else {
      EXPECT_EQ(shown.value, (Json{{"otherAccount", true}})) << shown.text;
    }
    if (!c.registered) {
      auto change = call("pin_change", Json{{"oldPin", "111111"}, {"newPin", "222222"}});
      EXPECT_EQ(change.value.value("status", 0), 404) << change.text;
      ASSERT_TRUE(call("vault_clear_device").ok);
      EXPECT_EQ(vault->load(), kAliceDevice);
    }
    // A 401 ends the session: locked only for the owner, whose PIN can open it again.
    backend.route("GET", "/api/v2/peatio/account/balances", Reply::json(401, Json{{"errors", {"authz.invalid_session"}}}));
    api(Json{{"method", "GET"}, {"path", "/peatio/account/balances"}});
    EXPECT_EQ(session_status(*session), c.registered ? SessionStatus::Locked : SessionStatus::None);
    if (c.registered) {
      // Locked bob (below) cannot open alice's registration with a PIN either.
      ASSERT_TRUE(call("auth_logout").ok);
    }
  }
  sign_in(kBob);
  ASSERT_TRUE(call("session_lock").ok);
  backend.clear_requests();
  auto pin = call("auth_device_login", Json{{"pin", "123456"}});
  EXPECT_EQ(pin.value.value("status", 0), 401) << pin.text;
  EXPECT_TRUE(sent("/barong/identity/sessions/device").empty());
  EXPECT_EQ(vault->load(), kAliceDevice);
}

// Alice's registration is slow; meanwhile she locks, signs out and bob signs in. Her answer must
// not become bob's registration.
TEST_F(OtherAccountTest, RegistrationAnsweredAfterItsSessionEndedIsNotKept) {
  sign_in(kAlice);
  Reply slow = Reply::json(201, Json{{"device_uid", "DEVA"}, {"device_token", "tokA"}});
  slow.delay = 800ms;
  backend.route("POST", "/api/v2/barong/resource/devices", slow);
  auto registering = std::async(std::launch::async, [this] { return call("auth_device_register", Json{{"pin", "123456"}}); });
  for (int i = 0; i < 600 && sent("/barong/resource/devices").empty(); ++i) std::this_thread::sleep_for(5ms);
  ASSERT_EQ(sent("/barong/resource/devices").size(), 1u);
  ASSERT_TRUE(call("session_lock").ok);
  ASSERT_TRUE(call("auth_logout").ok);
  sign_in(kBob);

  auto answer = registering.get();
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.value["kind"], "locked") << answer.text;
  EXPECT_FALSE(vault->load().has_value());
  EXPECT_EQ(call("session_state").value["deviceRegistered"], false);
  EXPECT_EQ(last_snapshot()["uid"], "BOB2");
  EXPECT_EQ(last_snapshot()["deviceRegistered"], false);

  // The device stays live at the backend until alice's next session removes it; bob's cannot.
  EXPECT_EQ(vault->stale_devices(), (std::vector<vault::StaleDevice>{{"DEVA", "alice@example.com"}}));
  EXPECT_TRUE(sent("/barong/resource/devices/DEVA").empty());
  backend.route("DELETE", "/api/v2/barong/resource/devices/DEVA", Reply::json(200, Json::object()));
  ASSERT_TRUE(call("auth_logout").ok);
  sign_in(kAlice);
  auto removed = sent("/barong/resource/devices/DEVA");
  ASSERT_EQ(removed.size(), 1u);
  EXPECT_EQ(removed[0].method, "DELETE");
  EXPECT_EQ(removed[0].header("Cookie"), "_barong_session=ID123ABC");
  EXPECT_EQ(removed[0].header("X-CSRF-Token"), "csrf-ID123ABC");
  EXPECT_TRUE(vault->stale_devices().empty());
}

// Bob registers this computer over alice's registration: hers ends here, and her device is
// removed at the backend by her next session (kept for the one after when that fails).
TEST_F(OtherAccountTest, ARegistrationReplacedByAnotherAccountIsRemovedByItsOwnersNextSession) {
  vault->put({"DEVA", "tokA", "alice@example.com"});
  sign_in(kBob);
  route_devices(Json{{"device_uid", "DEVB"}, {"device_token", "tokB"}});
  ASSERT_TRUE(call("auth_device_register", Json{{"pin", "123456"}}).ok);
  EXPECT_EQ(vault->load(), (vault::DeviceRegistration{"DEVB", "tokB", "bob@example.com"}));
  EXPECT_EQ(vault->stale_devices(), (std::vector<vault::StaleDevice>{{"DEVA", "alice@example.com"}}));
  EXPECT_TRUE(sent("/barong/resource/devices/DEVA").empty());

  struct Attempt {
    const char* name;
    Reply reply;
    bool kept;
  } attempts[] = {
      {"lost answer", Reply::json(502, Json::object()), true},
      {"no longer found", Reply::json(404, Json{{"errors", {"resource.device.not_found"}}}), false},
  };
  for (auto& attempt : attempts) {
    SCOPED_TRACE(attempt.name);
    backend.route("DELETE", "/api/v2/barong/resource/devices/DEVA", attempt.reply);
    ASSERT_TRUE(call("auth_logout").ok);
    sign_in(kAlice);
    EXPECT_EQ(session_status(*session), SessionStatus::Active);
    EXPECT_EQ(sent("/barong/resource/devices/DEVA").back().header("Cookie"), "_barong_session=ID123ABC");
    EXPECT_EQ(vault->stale_devices().empty(), !attempt.kept);
  }
  EXPECT_EQ(sent("/barong/resource/devices/DEVA").size(), 2u);
  // Bob's registration is his still.
  EXPECT_EQ(vault->load(), (vault::DeviceRegistration{"DEVB", "tokB", "bob@example.com"}));
}

// A session ended elsewhere answers the registration 401: that is a lost session, as for any call.
TEST_F(OtherAccountTest, RegistrationRefusedForALostSessionEndsIt) {
  sign_in(kAlice);
  shell.clear_events();
  backend.route("POST", "/api/v2/barong/resource/devices", Reply::json(401, Json{{"errors", {"authz.invalid_session"}}}));
  auto r = call("auth_device_register", Json{{"pin", "123456"}});
  EXPECT_EQ(r.value.value("status", 0), 401) << r.text;
  EXPECT_EQ(session_status(*session), SessionStatus::None);
  EXPECT_EQ(shell.events_named("session:lost").size(), 1u);
  EXPECT_EQ(net->session_cookies(), std::nullopt);
}

}  // namespace
}  // namespace vorlo::session
