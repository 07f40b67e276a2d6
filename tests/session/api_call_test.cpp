/*
 * Drives the `api_call` command from the page's JSON request to its JSON answer against a fake
 * backend. A request is decoded, checked against the session status and path, sent, and answered
 * with status, headers, data and a tag, or with an error whose `kind` names the cause. A 401 can
 * also end the session, and timeouts or 5xx answers change the reported connectivity, so the tests
 * look at the fixture's session, events and log as well as the answer. Tests set up backend routes
 * and the session status before calling, and loops clear what the previous case left where they
 * count it.
 */
#include <gtest/gtest.h>

#include <future>

#include "auth_fixture.hpp"
#include "log/log.hpp"

namespace vorlo::session {
namespace {

using namespace std::chrono_literals;

// The smallest request that decodes; callers add optional keys such as `sameAs` or `timeoutMs` to
// the result.
Json get(const std::string& path) { return Json{{"method", "GET"}, {"path", path}}; }

// The cases show that Locked is stricter than None: without a session public data and the sign-in
// call still go out, while a locked session refuses even public paths.
TEST_F(AuthTest, GateSendsOrRefusesByStatusAndPath) {
  // The backend answers 200 to everything, so a failed call can be put down to the gate.
  backend.route("*", ".*", Reply::json(200, Json{{"ok", true}}));
  struct Case {
    SessionStatus status;
    const char* method;
    const char* path;
    bool sent;
  } cases[] = {
      {SessionStatus::None, "GET", "/peatio/public/currencies", true},
      {SessionStatus::None, "GET", "/peatio/account/balances", false},
      {SessionStatus::None, "POST", "/barong/identity/sessions", true},
      {SessionStatus::Locked, "GET", "/peatio/public/currencies", false},
      {SessionStatus::Locked, "GET", "/peatio/account/balances", false},
      {SessionStatus::PendingEmail, "GET", "/peatio/account/balances", true},
      {SessionStatus::Active, "GET", "/peatio/account/balances", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(status_json_name(c.status)) + " " + c.path);
    // Forgets the previous case's requests: several cases use the same path, and the count below
    // must be this case's alone.
    backend.clear_requests();
    set(c.status);
    log::Capture capture;
    auto r = api(Json{{"method", c.method}, {"path", c.path}});
    ASSERT_TRUE(r.handled);
    EXPECT_EQ(r.ok, c.sent) << r.text;
    // The backend's own record is checked too, so a refusal means that nothing was sent, not just
    // that the page got an error.
    EXPECT_EQ(sent(c.path).size(), c.sent ? 1u : 0u);
    if (c.sent) {
      EXPECT_EQ(r.value["status"], 200);
      EXPECT_EQ(r.value["data"], (Json{{"ok", true}}));
      EXPECT_TRUE(r.value["headers"].is_object());
    } else {
      EXPECT_EQ(r.value["kind"], "locked");
      EXPECT_EQ(r.value["message"], "session locked");
      // A refusal leaves exactly one log line, under the session code's target.
      auto lines = capture.find("api_call oturum kapısında reddedildi");
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_EQ(lines[0].target, kTarget);
    }
  }
}

// A request that does not decode is answered with a plain string, not with the object carrying a
// `kind` that later failures give. The session is Active so that the gate is not what refuses it.
TEST_F(AuthTest, RequestDecodingErrorsNameTheArgument) {
  set(SessionStatus::Active);
  const std::string prefix = "invalid args `req` for command `api_call`: ";
  struct Case {
    Json req;
    std::string message;
  } cases[] = {
      {Json{{"path", "/x"}}, "missing field `method`"},
      {Json{{"method", "GET"}}, "missing field `path`"},
      {Json{{"method", "POST"}, {"path", "/x"}, {"body", Json{{"text", "a"}}}},
       "data did not match any variant of untagged enum ApiBody"},
      {Json{{"method", "POST"}, {"path", "/x"}, {"body", Json{{"form", Json::array({Json::array({"a"})})}}}},
       "data did not match any variant of untagged enum ApiBody"},
  };
  // These messages are compared whole. The two bad bodies are one with an unknown key, and a form
  // whose pair has one element instead of two.
  for (const auto& c : cases) {
    auto r = api(c.req);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.value, prefix + c.message) << c.req.dump();
  }
  // Type errors of the reader: the text starts with the shell's prefix.
  for (Json bad : {Json{{"method", "GET"}, {"path", "/x"}, {"timeoutMs", -1}},
                   Json{{"method", "GET"}, {"path", "/x"}, {"timeoutMs", 2.5}},
                   Json{{"method", "GET"}, {"path", "/x"}, {"query", Json::array()}},
                   Json{{"method", "GET"}, {"path", "/x"}, {"sameAs", 7}}}) {
    auto r = api(bad);
    EXPECT_FALSE(r.ok);
    ASSERT_TRUE(r.value.is_string()) << bad.dump();
    // rfind with position 0 matches at the start or not at all, so this is a "starts with" test;
    // the reader's own wording after the prefix is left open.
    EXPECT_EQ(r.value.get<std::string>().rfind(prefix, 0), 0u) << r.value;
  }
  // Decoding comes before sending: none of the bad requests reached the backend.
  EXPECT_TRUE(backend.requests().empty());
}

TEST_F(AuthTest, ExtraKeysAreIgnoredAndNullSkipCountsAsFalse) {
  // With a device on record, a lost session ends as Locked; without one it would end as None.
  vault->put(alice_device());
  set(SessionStatus::Active);
  backend.route("GET", "/api/v2/barong/resource/users/me", Reply::json(401, Json{{"errors", {"authz.invalid_session"}}}));
  // The method is in lower case, yet the GET route answers it. The null matters because a true
  // `skipAuthLogout` would leave the session Active after the 401.
  auto r = api(Json{{"method", "get"}, {"path", "/barong/resource/users/me"}, {"headers", Json{{"X", "y"}}},
                    {"skipAuthLogout", nullptr}});
  EXPECT_EQ(r.value["status"], 401);
  EXPECT_EQ(session_status(*session), SessionStatus::Locked);
  ASSERT_EQ(sent("/barong/resource/users/me").size(), 1u);
  // `headers` is not a key the command knows, so the page cannot add headers of its own to a
  // backend request.
  EXPECT_FALSE(sent("/barong/resource/users/me")[0].header("X").has_value());
}

TEST_F(AuthTest, AnAnswerThePageHoldsComesBackUnchanged) {
  set(SessionStatus::Active);
  Json rows = Json::array();
  for (int i = 0; i < 400; ++i) rows.push_back({{"conversion_id", "cv_" + std::to_string(i)}, {"state", "done"}});
  Json history{{"conversions", rows}};
  // Captures `history` by reference: changing that variable later in the test changes what the
  // backend answers next.
  backend.route("GET", "/api/v2/convert/history", [&](const ReceivedRequest&) { return Reply::json(200, history); });
  // Asks for the history, passing the tag of the answer the page already holds, if any, as
  // `sameAs`.
  auto ask = [&](std::optional<std::string> same_as) {
    Json req = get("/convert/history");
    if (same_as) req["sameAs"] = *same_as;
    auto r = api(req);
    EXPECT_TRUE(r.ok) << r.text;
    return r.value;
  };
  // Small answers carry a tag too, and a tag the page never had sends the data.
  for (std::optional<std::string> held : {std::optional<std::string>(), std::optional<std::string>("0-0")}) {
    const Json first = ask(held);
    EXPECT_EQ(first["data"], history);
    // The tag is derived from the answer's content, so the test can compute the same one from the
    // JSON text.
    EXPECT_EQ(first["tag"], net::answer_tag(history.dump()));
  }
  const std::string tag = net::answer_tag(history.dump());
  const Json same = ask(tag);
  // The headers are copied from the answer itself because their content is not the point; the
  // comparison fixes the rest and shows that no further key is present.
  EXPECT_EQ(same, Json({{"status", 200}, {"unchanged", true}, {"tag", tag}, {"headers", same["headers"]}}));
  EXPECT_FALSE(same.contains("data"));
  // One changed row is new data with a new tag, and the old tag no longer matches.
  history["conversions"][7]["state"] = "failed";
  // Row 7 of 400 went from "done" to "failed", so the page's tag is out of date and the full data
  // comes back.
  const Json changed = ask(tag);
  EXPECT_EQ(changed["data"], history);
  EXPECT_NE(changed["tag"], tag);
  EXPECT_EQ(ask(changed["tag"].get<std::string>())["unchanged"], true);
  Json small{{"conversions", Json::array()}};
  history = small;
  const Json tiny = ask(std::nullopt);
  EXPECT_EQ(ask(tiny["tag"].get<std::string>())["unchanged"], true);
  // Two first calls, the repeat, the changed answer and its repeat, the small one and its repeat
  // make 7. An "unchanged" answer still costs a backend request; what it saves is handing the data
  // to the page.
  EXPECT_EQ(sent("/convert/history").size(), 7u);
}

// The page calls the backend on its own: a call, sent or refused, never counts as activity.
TEST_F(AuthTest, BackendCallsAreNoActivity) {
  backend.route("*", ".*", Reply::json(200, Json::object()));
  set(SessionStatus::Active);
  struct Case {
    const char* name;
    SessionStatus status;
    const char* window;
    const char* kind;  // of the error; none when the call is sent
  } cases[] = {
      {"sent", SessionStatus::Active, "main", nullptr},
      {"from the tray", SessionStatus::Active, "tray", "bridge"},
      {"refused by the gate", SessionStatus::Locked, "main", "locked"},
  };
  // The starting point is read, not assumed to be 0, because signing in or setting up may have
  // left some idle time.
  std::uint64_t idle = idle_seconds(*state->lock);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    set(c.status);
    clocks->advance(100s);
    // Idle time has to grow by the full 100 seconds in each case. A call that counted as activity
    // would set it back and the sum would no longer match.
    idle += 100;
    auto r = api(get("/peatio/account/balances"), c.window);
    if (c.kind) {
      EXPECT_EQ(r.value["kind"], c.kind) << r.text;
    } else {
      EXPECT_TRUE(r.ok) << r.text;
    }
    EXPECT_EQ(idle_seconds(*state->lock), idle);
  }
  // Of the three cases only the first goes out; the tray window and the locked session are refused
  // before the backend.
  EXPECT_EQ(sent("/peatio/account/balances").size(), 1u);
}

// Signed in with a one-minute limit and nobody at the keyboard, the page's polls go on and the
// watcher still locks; the user's input defers the lock.
TEST_F(AuthTest, PollsDoNotKeepAnUnattendedSessionOpen) {
  backend.route("*", ".*", Reply::json(200, Json::object()));
  route_login();
  ASSERT_TRUE(call("auth_login", {{"email", "alice@example.com"}, {"password", "pw"}}).ok);
  // One minute of idle time is the shortest span that still leaves room for several polls at
  // fifteen-second steps before the lock.
  ASSERT_TRUE(call("lock_configure", {{"idleMinutes", 1}, {"warnSeconds", 60}}).ok);
  session::WatcherBase base = watcher_base(*state->lock);
  // Runs one pass of the watcher on the shell's runtime and waits for it, so the clock does not
  // move on while a pass is still under way. The 10 seconds are real time, unlike the test
  // clock's.
  auto pass = [&] {
    std::promise<void> done;
    auto f = done.get_future();
    boost::asio::co_spawn(shell.runtime().io(), idle_watcher_pass(*session, *state->lock, base),
                          [&done](std::exception_ptr) { done.set_value(); });
    // A failed ASSERT here returns from the lambda, not from the test.
    ASSERT_EQ(f.wait_for(10s), std::future_status::ready);
  };
  // Five seconds a pass, a poll every fifteen; `ping_at` is a second of user input, if any.
  auto run_for = [&](int seconds, std::optional<int> ping_at) -> std::optional<int> {
    // The order inside a step matters: the clock moves, then the poll and the input happen, then
    // the watcher looks. Input at second 30 is therefore seen by the pass of that same second.
    for (int t = 5; t <= seconds; t += 5) {
      clocks->advance(5s);
      if (t % 15 == 0) EXPECT_TRUE(api(get("/peatio/account/balances")).ok);
      if (ping_at && t == *ping_at) EXPECT_TRUE(call("activity_ping").ok);
      pass();
      if (session_status(*session) == SessionStatus::Locked) return t;
    }
    // No lock within the given time; the comparison below then fails.
    return std::nullopt;
  };

  // If polls counted as input, idle time would not get past 15 seconds and the session would still
  // be open at 150.
  EXPECT_EQ(run_for(150, 30), std::optional<int>(90));  // input at 30 s: locked a minute later
  // By second 90 the polls at 15, 30, 45, 60, 75 and 90 have gone out, which is six.
  EXPECT_GE(sent("/peatio/account/balances").size(), 6u);
  auto locked = shell.events_named("lock:locked");
  ASSERT_EQ(locked.size(), 1u);
  EXPECT_EQ(locked[0].text, R"({"reason":"idle"})");
}

// Covers what a 401 does to the session, which depends on the path, the status, the error codes
// and whether a device is registered. The call itself fails with kind "http" and its codes in each
// case; what differs is whether the session survives.
TEST_F(AuthTest, UnauthorizedAnswers) {
  struct Case {
    const char* name;
    SessionStatus status;
    std::string path;
    // The codes are searched as a list, so a match in second place counts. They are compared
    // whole: "authz.client_session_mismatch2" is an ordinary loss, not a mismatch.
    std::vector<std::string> codes;
    bool skip = false;
    // Puts a device in the vault, which decides between Locked and None when an Active session is
    // lost.
    bool registered = false;
    // Expected afterwards.
    SessionStatus after;
    // In the order they are sent: "session:lost" comes before "session:changed".
    std::vector<std::string> events;
    // None means that the session survived, which selects the second group of checks below.
    std::optional<std::string> reason;
  } cases[] = {
      {"skipAuthLogout", SessionStatus::Active, "/barong/resource/users/me", {"x"}, true, false,
       SessionStatus::Active, {}, std::nullopt},
      {"identity fragment", SessionStatus::Active, "/barong/identity/sessions/device", {"x"}, false, false,
       SessionStatus::Active, {}, std::nullopt},
      {"public fragment", SessionStatus::Active, "/peatio/public/currencies", {"x"}, false, false,
       SessionStatus::Active, {}, std::nullopt},
      {"e-mail pending", SessionStatus::PendingEmail, "/peatio/account/balances", {"jwt.decode_and_verify"}, false,
       false, SessionStatus::PendingEmail, {"session:email_pending"}, std::nullopt},
      {"e-mail pending, decode", SessionStatus::PendingEmail, "/peatio/account/balances", {"x", "cannot.decode"},
       false, false, SessionStatus::PendingEmail, {"session:email_pending"}, std::nullopt},
      {"e-mail pending outside peatio", SessionStatus::PendingEmail, "/barong/resource/users/me",
       {"jwt.decode_and_verify"}, false, false, SessionStatus::None, {"session:lost", "session:changed"},
       "unauthorized"},
      {"active, no device", SessionStatus::Active, "/peatio/account/balances", {"jwt.decode_and_verify"}, false,
       false, SessionStatus::None, {"session:lost", "session:changed"}, "unauthorized"},
      {"active, device", SessionStatus::Active, "/peatio/account/balances", {}, false, true, SessionStatus::Locked,
       {"session:lost", "session:changed"}, "unauthorized"},
      {"ua mismatch", SessionStatus::Active, "/peatio/account/balances", {"a", "authz.client_session_mismatch"},
       false, true, SessionStatus::Locked, {"session:lost", "session:changed"}, "ua_mismatch"},
      {"mismatch is equality", SessionStatus::Active, "/peatio/account/balances",
       {"authz.client_session_mismatch2"}, false, true, SessionStatus::Locked, {"session:lost", "session:changed"},
       "unauthorized"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    shell.clear_events();
    // A device left by an earlier case would turn an expected None into Locked.
    vault->clear();
    if (c.registered) vault->put(alice_device());
    set(c.status);
    // Serves as a marker: it is gone after the client is rebuilt and still there when the 401
    // changed nothing.
    net->set_csrf_token("csrf-old");
    backend.route("*", ".*", Reply::json(401, Json{{"errors", c.codes}}));
    log::Capture capture;
    Json req = get(c.path);
    if (c.path == "/barong/identity/sessions/device") req["method"] = "POST";
    if (c.skip) req["skipAuthLogout"] = true;
    auto r = api(req);
    EXPECT_EQ(r.value["kind"], "http");
    EXPECT_EQ(r.value["status"], 401);
    EXPECT_EQ(r.value["codes"], Json(c.codes));
    EXPECT_EQ(session_status(*session), c.after);
    std::vector<std::string> names;
    for (auto& n : event_names()) {
      // Connectivity is reported by the same calls but depends on earlier ones, so it is left out
      // of the comparison.
      if (n != "net:connectivity") names.push_back(n);
    }
    EXPECT_EQ(names, c.events);
    if (c.reason) {
      EXPECT_EQ(shell.events_named("session:lost").at(0).payload, (Json{{"reason", *c.reason}}));
      EXPECT_EQ(capture.count("401 → oturum kaybı"), 1u);
      EXPECT_FALSE(net->csrf_token().has_value());  // the client was rebuilt
      // Locked keeps the user record, none drops it.
      EXPECT_EQ(user().has_value(), c.after == SessionStatus::Locked);
      auto snapshot = shell.events_named("session:changed").at(0).payload;
      EXPECT_EQ(snapshot["status"], status_json_name(c.after));
    } else {
      // The session survived, so the client, its token and the user record are the ones from
      // before the call.
      EXPECT_EQ(net->csrf_token(), "csrf-old");
      EXPECT_EQ(user(), alice());
    }
  }
}

// One bad call is not enough to change the state: it takes two timeouts in a row to go offline and
// two 503 answers to call the service down, while a single good sign is enough to recover.
TEST_F(AuthTest, ConnectivityFollowsTheCalls) {
  set(SessionStatus::Active);
  auto connectivity = [&] {
    std::vector<Json> out;
    for (auto& e : shell.events_named("net:connectivity")) out.push_back(e.payload);
    return out;
  };
  // This route does not answer, so the request's own 50 ms limit ends the call.
  backend.route("GET", "/api/v2/peatio/account/balances", Reply::stall());
  backend.route("GET", "/api/v2/peatio/account/transactions", Reply::json(503, Json::object()));
  backend.route("GET", "/api/v2/peatio/account/withdraws/sums", Reply::json(404, Json::object()));
  Json slow = get("/peatio/account/balances");
  slow["timeoutMs"] = 50u;  // unsigned, as the page's parsed text gives it

  EXPECT_EQ(api(slow).value["kind"], "timeout");
  // The first timeout is counted silently; the second one below sends the event.
  EXPECT_TRUE(connectivity().empty());
  EXPECT_EQ(api(slow).value["kind"], "timeout");
  EXPECT_EQ(connectivity(), (std::vector<Json>{Json{{"online", false}, {"service", "ok"}}}));
  // Refusals by the gate or the allowlist change nothing.
  set(SessionStatus::Locked);
  EXPECT_EQ(api(get("/peatio/account/balances")).value["kind"], "locked");
  set(SessionStatus::Active);
  EXPECT_EQ(api(get("/not/allowed")).value["kind"], "forbidden_path");
  EXPECT_EQ(connectivity().size(), 1u);

  EXPECT_EQ(api(get("/peatio/account/transactions")).value["status"], 503);  // the service answered: online
  EXPECT_EQ(api(get("/peatio/account/transactions")).value["status"], 503);
  // A 404 is still an answer from a working service, so it brings "down" back to "ok".
  EXPECT_EQ(api(get("/peatio/account/withdraws/sums")).value["status"], 404);
  // The whole history is compared: four events for the calls above, so a call that leaves the
  // state as it was sends nothing.
  EXPECT_EQ(connectivity(), (std::vector<Json>{Json{{"online", false}, {"service", "ok"}},
                                               Json{{"online", true}, {"service", "ok"}},
                                               Json{{"online", true}, {"service", "down"}},
                                               Json{{"online", true}, {"service", "ok"}}}));
  // The command reports the same state as the last event, so a page that missed the events can ask
  // for it.
  EXPECT_EQ(call("net_status").value, (Json{{"online", true}, {"service", "ok"}}));
}

}  // namespace
}  // namespace vorlo::session
