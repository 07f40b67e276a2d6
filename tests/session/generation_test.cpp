// One session at a time: answers that arrive late, after a lock, a logout or another login,
// against a backend that keeps real server sessions and a private stream that records who
// connected.

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <future>
#include <set>
#include <thread>

#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>

#include "auth_fixture.hpp"

namespace vorlo::session {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
using namespace std::chrono_literals;

constexpr auto kLate = 1000ms;  // how long a delayed answer waits; every step in between is local

// The backend side: server sessions by cookie, each with its CSRF token; a DELETE needs both.
// Private paths answer 401 authz.invalid_session unless scripted otherwise.
class Server {
 public:
  explicit Server(FakeBackend& backend) {
    auto login = [this](const ReceivedRequest& r, bool pin) {
      std::lock_guard lock(mutex_);
      const Json body = Json::parse(r.body, nullptr, false);
      const std::string email = pin ? "alice@example.com" : body.value("email", "");
      const std::string id = "s" + std::to_string(++opened_);
      live_[id] = "csrf-" + id;
      const std::string uid = email == "dash@example.com" ? "DASH42" : "ID123ABC";
      Reply reply = Reply::json(200, {{"uid", uid}, {"email", email}, {"state", "active"}, {"csrf_token", live_[id]}})
                        .header("Set-Cookie", "_barong_session=" + id + "; Path=/; HttpOnly");
      reply.delay = next_delay(pin ? "pin" : "password");
      return reply;
    };
    backend.route("POST", "/api/v2/barong/identity/sessions", [login](const ReceivedRequest& r) { return login(r, false); });
    backend.route("POST", "/api/v2/barong/identity/sessions/device",
                  [login](const ReceivedRequest& r) { return login(r, true); });
    backend.route("DELETE", "/api/v2/barong/identity/sessions", [this](const ReceivedRequest& r) {
      std::lock_guard lock(mutex_);
      auto it = live_.find(session_of(r));
      if (it == live_.end() || r.header("X-CSRF-Token") != it->second) return Reply::json(401, {{"errors", {"authz.invalid_session"}}});
      live_.erase(it);
      return Reply::empty(200);
    });
    // The old request of every case: a private GET or the PIN change, answered 401 when late.
    for (const char* path : {"/api/v2/peatio/account/balances", "/api/v2/barong/resource/devices/DEV7/pin"}) {
      backend.route("*", path, [this](const ReceivedRequest&) {
        Reply reply = Reply::json(401, {{"errors", {"authz.invalid_session"}}});
        reply.delay = next_delay("private");
        return reply;
      });
    }
    backend.takeover("GET", "/api/v2/ranger/private/",
                     [this](beast::tcp_stream stream, FakeBackend::Request request) -> asio::awaitable<void> {
                       const std::string cookie(request[beast::http::field::cookie]);
                       try {
                         beast::websocket::stream<beast::tcp_stream> ws(std::move(stream));
                         beast::get_lowest_layer(ws).expires_never();
                         co_await ws.async_accept(request, asio::use_awaitable);
                         stream_opened(cookie);
                         beast::flat_buffer buffer;
                         for (;;) {
                           co_await ws.async_read(buffer, asio::use_awaitable);
                           buffer.clear();
                         }
                       } catch (const std::exception&) {
                       }
                       stream_closed(cookie);
                     });
  }

  // The next answer of this kind ("password", "pin", "private") waits this long.
  void delay_next(const std::string& kind, std::chrono::milliseconds delay) {
    std::lock_guard lock(mutex_);
    delays_[kind].push_back(delay);
  }
  std::set<std::string> live() const {
    std::lock_guard lock(mutex_);
    std::set<std::string> out;
    for (auto& [id, token] : live_) out.insert(id);
    return out;
  }
  // Cookies of the open stream connections, once they settle.
  std::multiset<std::string> streams(const std::multiset<std::string>& expected) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, 5s, [&] { return streams_ == expected; });
    return streams_;
  }

 private:
  static std::string session_of(const ReceivedRequest& r) {
    const std::string cookie = r.header("Cookie").value_or("");
    const auto at = cookie.find("_barong_session=");
    if (at == std::string::npos) return {};
    const auto begin = at + std::string_view("_barong_session=").size();
    return cookie.substr(begin, cookie.find(';', begin) - begin);
  }
  std::chrono::milliseconds next_delay(const std::string& kind) {
    auto& queue = delays_[kind];
    if (queue.empty()) return 0ms;
    auto d = queue.front();
    queue.pop_front();
    return d;
  }
  void stream_opened(const std::string& cookie) {
    {
      std::lock_guard lock(mutex_);
      streams_.insert(cookie);
    }
    changed_.notify_all();
  }
  void stream_closed(const std::string& cookie) {
    {
      std::lock_guard lock(mutex_);
      if (auto it = streams_.find(cookie); it != streams_.end()) streams_.erase(it);
    }
    changed_.notify_all();
  }

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  int opened_ = 0;
  std::map<std::string, std::string> live_;  // session id -> CSRF token
  std::map<std::string, std::deque<std::chrono::milliseconds>> delays_;
  std::multiset<std::string> streams_;
};

class GenerationTest : public AuthTest {
 public:
  using AuthTest::call;
  using AuthTest::sent;

  // The stream coroutines of the backend use `server`: stop them while it lives.
  ~GenerationTest() override {
    stop_ws(*session);
    backend.stop();
  }

  std::future<testing::CallResult> later(std::string command, Json args = Json::object()) {
    return std::async(std::launch::async, [this, command = std::move(command), args = std::move(args)] {
      return call(command, args);
    });
  }
  // Waits until the backend has received `count` requests for `path`, so that a later step
  // surely happens while that request is in flight.
  void wait_sent(const std::string& path, std::size_t count = 1) {
    for (int i = 0; i < 500 && sent(path).size() < count; ++i) std::this_thread::sleep_for(5ms);
    ASSERT_GE(sent(path).size(), count) << path;
  }
  // Session events since the story began: "lost", "locked", and the snapshots' status and uid.
  std::vector<std::string> story(std::size_t from) const {
    std::vector<std::string> out;
    auto events = shell.events();
    for (std::size_t i = from; i < events.size(); ++i) {
      const auto& e = events[i];
      if (e.event == "session:changed") {
        out.push_back(e.payload["status"].get<std::string>() + " " + e.payload.value("uid", "-"));
      } else if (e.event == "session:lost") {
        out.push_back("lost");
      } else if (e.event == "lock:locked") {
        out.push_back("locked!");
      }
    }
    return out;
  }
  bool stream_running() {
    std::lock_guard lock(session->ws->mutex);
    return session->ws->stop.has_value();
  }

  Server server{backend};
};

const Json kPassword{{"email", "alice@example.com"}, {"password", "pw"}};
const Json kDash{{"email", "dash@example.com"}, {"password", "pw2"}};
const Json kPin{{"pin", "123456"}};
const Json kBalances{{"req", {{"method", "GET"}, {"path", "/peatio/account/balances"}}}};
const Json kPinChange{{"oldPin", "123456"}, {"newPin", "654321"}};

void must(const testing::CallResult& r) { EXPECT_TRUE(r.ok) << r.text; }
void refused(const testing::CallResult& r, std::string_view message) {
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.value, api_error_to_json(ipc_error_from_message(message))) << r.text;
}

// A request that the backend answers 401 late, with `between` happening while it waits; the
// caller always gets the 401.
void old_request(GenerationTest& t, const std::string& command, const Json& args, const std::function<void()>& between) {
  t.server.delay_next("private", kLate);
  auto old = t.later(command, args);
  t.wait_sent(command == "pin_change" ? "/barong/resource/devices/DEV7/pin" : "/peatio/account/balances");
  between();
  auto answer = old.get();
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.value.value("status", 0), 401) << answer.text;
}

// A login answered late, with `between` happening while it waits.
testing::CallResult slow_login(GenerationTest& t, const std::string& command, const Json& args,
                               const std::function<void()>& between) {
  const bool pin = command == "auth_device_login";
  t.server.delay_next(pin ? "pin" : "password", kLate);
  auto slow = t.later(command, args);
  t.wait_sent(pin ? "/barong/identity/sessions/device" : "/barong/identity/sessions");
  between();
  return slow.get();
}

enum class Start { SignedOut, SignedIn, Locked };

struct Case {
  const char* name;
  Start start;  // alice, with the device registered; "s1" is her password session when signed in
  std::function<void(GenerationTest&)> act;
  std::vector<std::string> story;  // session events of the act
  SessionStatus status;
  std::set<std::string> live;  // server sessions left open
  std::string stream;          // the cookie of the one open stream, or empty for none
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const Case kCases[] = {
    {"OldRequestAfterLockAndPinLogin", Start::SignedIn,
     [](GenerationTest& t) {
       old_request(t, "api_call", kBalances, [&] {
         must(t.call("session_lock"));
         must(t.call("auth_device_login", kPin));
       });
     },
     {"locked!", "locked ID123ABC", "active ID123ABC"}, SessionStatus::Active, {"s2"}, "_barong_session=s2"},
    {"OldPinChangeAfterLockAndPinLogin", Start::SignedIn,
     [](GenerationTest& t) {
       old_request(t, "pin_change", kPinChange, [&] {
         must(t.call("session_lock"));
         must(t.call("auth_device_login", kPin));
       });
     },
     {"locked!", "locked ID123ABC", "active ID123ABC"}, SessionStatus::Active, {"s2"}, "_barong_session=s2"},
    {"OldRequestAfterLogoutAndPasswordLogin", Start::SignedIn,
     [](GenerationTest& t) {
       old_request(t, "api_call", kBalances, [&] {
         must(t.call("auth_logout"));
         must(t.call("auth_login", kDash));
       });
     },
     {"none -", "active DASH42"}, SessionStatus::Active, {"s2"}, "_barong_session=s2"},
    // A login leaves the server session it replaces open, as it always did; only its cookies go.
    {"OldRequestAfterSecondPasswordLogin", Start::SignedIn,
     [](GenerationTest& t) { old_request(t, "api_call", kBalances, [&] { must(t.call("auth_login", kPassword)); }); },
     {"active ID123ABC"}, SessionStatus::Active, {"s1", "s2"}, "_barong_session=s2"},
    {"OldRequestWithNothingBetweenEndsTheSession", Start::SignedIn,
     [](GenerationTest& t) { old_request(t, "api_call", kBalances, [] {}); },
     {"lost", "locked ID123ABC"}, SessionStatus::Locked, {"s1"}, ""},
    {"PinLoginOvertakenByPasswordLogin", Start::Locked,
     [](GenerationTest& t) {
       refused(slow_login(t, "auth_device_login", kPin, [&] { must(t.call("auth_login", kDash)); }), "login superseded");
     },
     {"active DASH42"}, SessionStatus::Active, {"s3"}, "_barong_session=s3"},
    {"DoublePinLoginSendsOneRequest", Start::Locked,
     [](GenerationTest& t) {
       must(slow_login(t, "auth_device_login", kPin,
                       [&] { refused(t.call("auth_device_login", kPin), "login in progress"); }));
       EXPECT_EQ(t.sent("/barong/identity/sessions/device").size(), 1u);
     },
     {"active ID123ABC"}, SessionStatus::Active, {"s2"}, "_barong_session=s2"},
    {"DoublePasswordLoginSendsOneRequest", Start::SignedOut,
     [](GenerationTest& t) {
       must(slow_login(t, "auth_login", kPassword, [&] { refused(t.call("auth_login", kDash), "login in progress"); }));
       EXPECT_EQ(t.sent("/barong/identity/sessions").size(), 1u);
     },
     {"active ID123ABC"}, SessionStatus::Active, {"s1"}, "_barong_session=s1"},
    {"LockDuringPasswordLogin", Start::SignedOut,
     [](GenerationTest& t) {
       refused(slow_login(t, "auth_login", kPassword, [&] { must(t.call("session_lock")); }), "login superseded");
     },
     {"locked!", "locked -"}, SessionStatus::Locked, {}, ""},
    // Already locked: the lock still wins over the PIN login under way.
    {"LockDuringPinLogin", Start::Locked,
     [](GenerationTest& t) {
       refused(slow_login(t, "auth_device_login", kPin, [&] { must(t.call("session_lock")); }), "login superseded");
     },
     {"locked!", "locked ID123ABC"}, SessionStatus::Locked, {}, ""},
};

class OrderOfEvents : public GenerationTest, public ::testing::WithParamInterface<Case> {};

TEST_P(OrderOfEvents, LeavesOneConsistentSession) {
  const Case& c = GetParam();
  vault->put({"DEV7", "tok7", "alice@example.com"});
  if (c.start != Start::SignedOut) {
    must(call("auth_login", kPassword));
    ASSERT_EQ(server.streams({"_barong_session=s1"}).size(), 1u);
  }
  if (c.start == Start::Locked) must(call("session_lock"));
  const std::size_t from = shell.events().size();
  backend.clear_requests();

  c.act(*this);

  EXPECT_EQ(story(from), c.story);
  EXPECT_EQ(session_status(*session), c.status);
  EXPECT_EQ(server.live(), c.live);
  EXPECT_EQ(stream_running(), !c.stream.empty());
  std::multiset<std::string> streams;
  if (!c.stream.empty()) streams.insert(c.stream);
  EXPECT_EQ(server.streams(streams), streams);
}

INSTANTIATE_TEST_SUITE_P(Session, OrderOfEvents, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vorlo::session
