/*
 * Follows a device registration through its life: registering with a PIN, logging in with that
 * PIN, changing it, counting wrong PINs and forgetting the device. Tests usually set the session
 * status directly, script one backend answer, run a command and compare the result with the
 * request sent, the vault, the events and the status. The vault links the commands: registration
 * fills it, PIN login and PIN change take the device uid from it, and certain backend error codes
 * empty it. Refusals are checked for what they leave untouched as well as for their error.
 */
#include <gtest/gtest.h>

#include "auth_fixture.hpp"
#include "log/log.hpp"

namespace vorlo::session {
namespace {

// Shows how optional arguments become the request body. An absent or null name turns into "Vorlo
// Wallet Desktop", while an empty name is sent as it is. An absent or empty otpCode leaves
// otp_code out altogether. The two-digit PIN "12" passes through, so its length is left to the
// backend to judge.
TEST_F(AuthTest, RegisterBody) {
  set(SessionStatus::Active);
  route_devices(Json{{"device_uid", "DEV9"}, {"device_token", "tok9"}});
  struct Case {
    Json args;
    Json body;
  } cases[] = {
      {Json{{"pin", "1234"}}, Json{{"name", "Vorlo Wallet Desktop"}, {"pin", "1234"}}},
      {Json{{"pin", "1234"}, {"name", ""}, {"otpCode", ""}}, Json{{"name", ""}, {"pin", "1234"}}},
      {Json{{"pin", "12"}, {"name", nullptr}, {"otpCode", "654321"}},
       Json{{"name", "Vorlo Wallet Desktop"}, {"otp_code", "654321"}, {"pin", "12"}}},
      {Json{{"pin", "0000"}, {"name", "Work laptop"}}, Json{{"name", "Work laptop"}, {"pin", "0000"}}},
  };
  for (const auto& c : cases) {
    // Without this the requests of earlier rounds would add up and the size check of 1 would fail
    // from the second round on.
    backend.clear_requests();
    auto r = call("auth_device_register", c.args);
    ASSERT_TRUE(r.ok) << r.text;
    EXPECT_EQ(r.value, (Json{{"deviceUid", "DEV9"}}));
    auto posts = sent("/barong/resource/devices");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(body_of(posts[0]), c.body);
  }
}

TEST_F(AuthTest, RegisterStoresTheDeviceWithTheUserEmail) {
  set(SessionStatus::PendingEmail);
  // Setting the status directly skips the login answer that would normally bring the token, so it
  // is planted here for the header check below.
  net->set_csrf_token("csrf-1");
  route_devices(Json{{"device_uid", "DEV9"}, {"device_token", "tok9"}});
  log::Capture capture;
  auto r = call("auth_device_register", Json{{"pin", "1234"}});
  ASSERT_TRUE(r.ok) << r.text;
  // The email is not in the backend's answer; it is taken from the session's user, alice.
  EXPECT_EQ(vault->load(), (vault::DeviceRegistration{"DEV9", "tok9", "alice@example.com"}));
  EXPECT_EQ(sent("/barong/resource/devices").at(0).header("X-CSRF-Token"), "csrf-1");
  // Registering works before the email is confirmed and does not promote the session to active.
  EXPECT_EQ(session_status(*session), SessionStatus::PendingEmail);
  EXPECT_EQ(shell.events_named("session:changed").at(0).payload["deviceRegistered"], true);
  auto lines = capture.find("cihaz kaydedildi");
  ASSERT_EQ(lines.size(), 1u);
}

// Two kinds of failure: the session status refuses the command before a request is made, or the
// backend's answer cannot be used. In both, the vault stays empty, no event is emitted and the
// status does not move.
TEST_F(AuthTest, RegisterFailures) {
  struct Case {
    const char* name;
    SessionStatus status;
    std::optional<Json> answer;  // none: the backend refuses
    // Whether the request is expected to reach the backend; false for the cases stopped by the
    // session status.
    bool sent;
    Json error;
  } cases[] = {
      {"locked", SessionStatus::Locked, Json{{"device_uid", "D"}, {"device_token", "T"}}, false,
       Json{{"codes", Json::array()}, {"kind", "locked"}, {"message", "session locked"}}},
      {"none", SessionStatus::None, Json{{"device_uid", "D"}, {"device_token", "T"}}, false,
       Json{{"codes", Json::array()}, {"kind", "locked"}, {"message", "session locked"}}},
      {"empty uid", SessionStatus::Active, Json{{"device_uid", ""}, {"device_token", "T"}}, true,
       Json{{"codes", Json::array()}, {"kind", "bridge"}, {"message", "device response without uid/token"}}},
      {"token not a text", SessionStatus::Active, Json{{"device_uid", "D"}, {"device_token", 5}}, true,
       Json{{"codes", Json::array()}, {"kind", "bridge"}, {"message", "device response without uid/token"}}},
      {"refused", SessionStatus::Active, std::nullopt, true,
       Json{{"codes", {"resource.device.invalid_pin"}},
            {"data", Json{{"errors", {"resource.device.invalid_pin"}}}},
            {"kind", "http"},
            {"message", "http 422"},
            {"status", 422}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    backend.clear_requests();
    shell.clear_events();
    set(c.status);
    // Each round routes the same path again, so the newest answer has to replace the one before
    // it.
    if (c.answer) {
      route_devices(*c.answer);
    } else {
      backend.route("POST", "/api/v2/barong/resource/devices",
                    Reply::json(422, Json{{"errors", {"resource.device.invalid_pin"}}}));
    }
    auto r = call("auth_device_register", Json{{"pin", "1234"}});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.value, c.error);
    EXPECT_EQ(sent("/barong/resource/devices").size(), c.sent ? 1u : 0u);
    // No round stores a device, so the vault needs no reset between rounds.
    EXPECT_FALSE(vault->load().has_value());
    EXPECT_TRUE(shell.events().empty());
    EXPECT_EQ(session_status(*session), c.status);
  }
}

TEST_F(AuthTest, RegisterReportsKeychainFailures) {
  auto keychain = std::make_shared<vault::MemoryKeychain>();
  // Makes one keychain entry fail, the token's, to show that a registration is not left half
  // stored.
  keychain->fail("device_token", "keyring locked");
  auto keychain_session = std::make_shared<Session>(shell, net, std::make_shared<vault::KeychainVault>(keychain),
                                                    std::make_shared<ws::WsHandle>());
  // Commands look up the session through the application state, so from here on they use the
  // keychain-backed one. The set() helper would still write to the fixture's session, hence the
  // status is set by hand below.
  state->session = keychain_session;
  {
    std::lock_guard lock(keychain_session->mutex);
    keychain_session->status = SessionStatus::Active;
  }
  route_devices(Json{{"device_uid", "D"}, {"device_token", "T"}});
  auto r = call("auth_device_register", Json{{"pin", "1234"}});
  EXPECT_EQ(r.value, (Json{{"codes", Json::array()}, {"kind", "bridge"}, {"message", "vault: keyring locked"}}));
  // Even if other entries were written before the token failed, loading must not report a device.
  EXPECT_FALSE(keychain_session->vault->load().has_value());
}

TEST_F(AuthTest, PinLoginWithoutRegistrationSendsNothing) {
  set(SessionStatus::Locked);
  net->set_csrf_token("keep");
  auto r = call("auth_device_login", Json{{"pin", "1234"}});
  // With no device stored the command makes up the answer itself, in the shape of a backend 401,
  // so the page can treat both alike.
  EXPECT_EQ(r.value, (Json{{"codes", {"identity.session.device.invalid_params"}},
                           {"kind", "http"},
                           {"message", "http 401"},
                           {"status", 401}}));
  EXPECT_TRUE(backend.requests().empty());
  // The failed attempt must not disturb the token already held.
  EXPECT_EQ(net->csrf_token(), "keep");
  EXPECT_EQ(session_status(*session), SessionStatus::Locked);
}

// Decides by the first code alone whether the device is forgotten. In the fourth case invalid_pin
// comes first and the deleted code second, so the registration stays; an empty list keeps it too.
TEST_F(AuthTest, PinLoginFailuresClearOnlyOnAnInvalidatingFirstCode) {
  struct Case {
    std::vector<std::string> codes;
    bool cleared;
  } cases[] = {
      {{"identity.session.deleted"}, true},
      {{"identity.session.device.revoked"}, true},
      {{"identity.session.device.invalid_params", "x"}, true},
      {{"identity.session.invalid_pin", "identity.session.deleted"}, false},
      {{}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.codes.empty() ? "no codes" : c.codes[0]);
    // Stored anew each round, because a clearing case before it has emptied the vault.
    vault->put(alice_device());
    set(SessionStatus::Locked);
    shell.clear_events();
    backend.route("POST", "/api/v2/barong/identity/sessions/device", Reply::json(401, Json{{"errors", c.codes}}));
    log::Capture capture;
    auto r = call("auth_device_login", Json{{"pin", "1234"}});
    EXPECT_EQ(r.value["status"], 401);
    EXPECT_EQ(r.value["codes"], Json(c.codes));
    EXPECT_EQ(vault->load().has_value(), !c.cleared);
    // The event reports the changed registration, so it appears only when the vault was cleared.
    // Status and user stay as they were either way.
    EXPECT_EQ(event_names(), c.cleared ? std::vector<std::string>{"session:changed"} : std::vector<std::string>{});
    EXPECT_EQ(capture.count("cihaz kaydı sunucuda geçersiz → vault temizlendi"), c.cleared ? 1u : 0u);
    EXPECT_EQ(session_status(*session), SessionStatus::Locked);
    EXPECT_EQ(user(), alice());
  }
}

TEST_F(AuthTest, PinLoginSendsTheRegistration) {
  vault->put(alice_device());
  set(SessionStatus::Locked);
  route_login(Json{{"uid", "ID123ABC"}, {"email", "alice@example.com"}, {"state", "pending"}, {"csrf_token", "c2"}},
              "/barong/identity/sessions/device");
  auto r = call("auth_device_login", Json{{"pin", "1234"}});
  ASSERT_TRUE(r.ok) << r.text;
  EXPECT_EQ(r.value["uid"], "ID123ABC");
  EXPECT_EQ(body_of(sent("/barong/identity/sessions/device").at(0)),
            (Json{{"device_token", "devtoken"}, {"device_uid", "DEV1"}, {"pin", "1234"}}));
  // The answer's "pending" state maps to PendingEmail, so a right PIN does not by itself make the
  // session active.
  EXPECT_EQ(session_status(*session), SessionStatus::PendingEmail);
  EXPECT_EQ(net->csrf_token(), "c2");
  EXPECT_TRUE(vault->load().has_value());
}

TEST_F(AuthTest, PinChange) {
  // Routed before the refusals below, so the empty request list further down proves that the
  // command stopped by itself, not that the backend had no answer.
  backend.route("PUT", "/api/v2/barong/resource/devices/DEV1/pin", Reply::empty(204));
  // Without a registration nothing is sent.
  set(SessionStatus::Active);
  auto r = call("pin_change", Json{{"oldPin", "1"}, {"newPin", "2"}});
  // Again a locally built answer in backend form, here a 404.
  EXPECT_EQ(r.value, (Json{{"codes", {"resource.device.not_found"}},
                           {"kind", "http"},
                           {"message", "http 404"},
                           {"status", 404}}));
  vault->put(alice_device());
  set(SessionStatus::Locked);
  // The registration exists now, so the lock alone causes this refusal.
  EXPECT_EQ(call("pin_change", Json{{"oldPin", "1"}, {"newPin", "2"}}).value["kind"], "locked");
  EXPECT_TRUE(backend.requests().empty());

  set(SessionStatus::Active);
  r = call("pin_change", Json{{"oldPin", "1111"}, {"newPin", "2222"}});
  ASSERT_TRUE(r.ok) << r.text;
  EXPECT_TRUE(r.value.is_null());
  auto put = sent("/barong/resource/devices/DEV1/pin");
  ASSERT_EQ(put.size(), 1u);
  EXPECT_EQ(body_of(put[0]), (Json{{"new_pin", "2222"}, {"old_pin", "1111"}}));

  backend.route("PUT", "/api/v2/barong/resource/devices/DEV1/pin",
                Reply::json(422, Json{{"errors", {"resource.device.invalid_pin"}}}));
  r = call("pin_change", Json{{"oldPin", "9"}, {"newPin", "2"}});
  EXPECT_EQ(r.value["codes"], Json({"resource.device.invalid_pin"}));

  // The uid is part of the request path, and this one contains "..", which would point the request
  // at a different resource. The answer is the forbidden_path kind instead.
  vault->put({"DEV/../x", "t", ""});
  EXPECT_EQ(call("pin_change", Json{{"oldPin", "1"}, {"newPin", "2"}}).value["kind"], "forbidden_path");
  // The tracker only sees api_call.
  EXPECT_TRUE(shell.events_named("net:connectivity").empty());
}

// The backend's count of wrong PINs, as this computer keeps it: the lock screen's PINs and the
// old PINs of a PIN change add to it, a right PIN resets it, an answer that never came leaves it
// unknown until a right PIN, and the device revoked at the limit is forgotten.
TEST_F(AuthTest, WrongPinsAreCountedAsTheBackendCountsThem) {
  ASSERT_TRUE(vault->save(alice_device()).ok());
  const std::string login = "/api/v2/barong/identity/sessions/device";
  const std::string change = "/api/v2/barong/resource/devices/DEV1/pin";
  const Json wrong{{"errors", {"identity.session.device.invalid_pin"}}};
  struct Step {
    const char* name;
    bool pin_change;
    Reply reply;
    // The count expected after the step; no value means unknown, which differs from 0.
    std::optional<std::uint32_t> failures;
  } steps[] = {
      {"wrong PIN at the lock screen", false, Reply::json(401, wrong), 1},
      {"wrong old PIN", true, Reply::json(422, wrong), 2},
      {"rate limited", false, Reply::json(429, Json{{"errors", {"too_many_requests"}}}), 2},
      {"wrong PIN format", true, Reply::json(422, Json{{"errors", {"resource.device.invalid_pin_format"}}}), 2},
      {"lost answer", true, Reply::json(502, Json::object()), std::nullopt},
      {"wrong after a lost answer", false, Reply::json(401, wrong), std::nullopt},
      {"right PIN", false, Reply::json(200, Json{{"uid", "ID123ABC"}, {"email", "alice@example.com"}}), 0},
      {"wrong old PIN again", true, Reply::json(422, wrong), 1},
      {"dropped connection", false, Reply::drop(), std::nullopt},
      {"right old PIN", true, Reply::empty(204), 0},
  };
  // The steps build on one another, so their order matters. Two wrong PINs give 1 and 2, and the
  // rate limit and the format error leave 2. The 502 makes the count unknown, and the next wrong
  // PIN cannot restore it. The right PIN sets 0, from where counting starts again.
  for (auto& step : steps) {
    SCOPED_TRACE(step.name);
    set(step.pin_change ? SessionStatus::Active : SessionStatus::Locked);
    if (step.pin_change) {
      backend.route("PUT", change, step.reply);
      call("pin_change", Json{{"oldPin", "111111"}, {"newPin", "222222"}});
    } else {
      backend.route("POST", login, step.reply);
      call("auth_device_login", Json{{"pin", "111111"}});
    }
    EXPECT_EQ(vault->pin_failures("DEV1"), step.failures);
    // No step here may cost the device its registration, not even an unknown count.
    EXPECT_EQ(vault->load(), alice_device());
  }

  // The limit reached through the PIN change: the backend revoked the device, and so it goes here.
  set(SessionStatus::Active);
  // Drops the events of the steps above, so the single session:changed checked below belongs to
  // the revocation.
  shell.clear_events();
  backend.route("PUT", change, Reply::json(422, Json{{"errors", {"identity.session.device.revoked"}}}));
  auto r = call("pin_change", Json{{"oldPin", "111111"}, {"newPin", "222222"}});
  EXPECT_EQ(r.value["codes"], Json({"identity.session.device.revoked"}));
  EXPECT_EQ(vault->load(), std::nullopt);
  // The count goes with the device: unknown, not 0.
  EXPECT_EQ(vault->pin_failures("DEV1"), std::nullopt);
  ASSERT_EQ(shell.events_named("session:changed").size(), 1u);
  EXPECT_EQ(shell.events_named("session:changed")[0].payload["deviceRegistered"], false);
  // Losing the device does not end a session that is already open.
  EXPECT_EQ(session_status(*session), SessionStatus::Active);
}

// Forgetting the device keeps an active session active but turns a locked one into "none". The
// snapshot still carries the uid and email in both cases. With nothing stored and no user, the
// command succeeds all the same and sends its event.
TEST_F(AuthTest, ForgetTheDevice) {
  struct Case {
    SessionStatus before;
    bool stored;
    const char* snapshot;
  } cases[] = {
      {SessionStatus::Active, true,
       R"({"status":"active","uid":"ID123ABC","email":"alice@example.com","deviceRegistered":false,"bioUnlock":false})"},
      {SessionStatus::Locked, true,
       R"({"status":"none","uid":"ID123ABC","email":"alice@example.com","deviceRegistered":false,"bioUnlock":false})"},
      {SessionStatus::None, false, R"({"status":"none","deviceRegistered":false,"bioUnlock":false})"},
  };
  for (const auto& c : cases) {
    shell.clear_events();
    if (c.stored) vault->put(alice_device());
    set(c.before, c.before == SessionStatus::None ? std::nullopt : std::optional(alice()));
    auto r = call("vault_clear_device");
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(r.value.is_null());
    auto changed = shell.events_named("session:changed");
    ASSERT_EQ(changed.size(), 1u);
    // Compares the serialized text, so the order of the keys and the absence of uid and email
    // count as well.
    EXPECT_EQ(changed[0].text, c.snapshot);
  }
  EXPECT_EQ(call("vault_clear_device", Json::object(), "tray").value["message"], "forbidden window");
  // Forgetting is purely local: the backend is not told.
  EXPECT_TRUE(backend.requests().empty());
}

}  // namespace
}  // namespace vorlo::session
