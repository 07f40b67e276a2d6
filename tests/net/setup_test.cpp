// The gateway as start-up builds it from VORLO_API_BASE.

#include <gtest/gtest.h>

#include <fstream>

#include "app/app.hpp"
#include "log/log.hpp"
#include "fake_shell.hpp"
#include "net_fixture.hpp"
#include "temp_home.hpp"

namespace vorlo::net {
namespace {

TEST(GatewaySetup, BaseUrlFromEnvironment) {
  struct Case {
    std::optional<std::string> env;
    std::string origin;  // empty: start-up fails with "base api url"
  } cases[] = {
      {"http://127.0.0.1:8080/api/v2", "http://127.0.0.1:8080/"},
      {"https://192.0.2.1:443/api/v2", "https://192.0.2.1/"},
      // Read as a browser reads it: surrounding spaces and controls go.
      {" \x01http://127.0.0.1:9/api/v2\n ", "http://127.0.0.1:9/"},
      {"http://127.0.0.1:9/api|v2", "http://127.0.0.1:9/"},
      {std::nullopt, std::string("https://") + VORLO_API_HOST + "/"},
      {"", ""},
      {"::not a url::", ""},
      // The launch environment cannot send the sign-in in clear text to another machine.
      {"http://192.0.2.1:8080/api/v2", ""},
  };
  for (const auto& c : cases) {
    testing::TempHome home;
    home.set("VORLO_API_BASE", c.env);
    testing::FakeShell shell;
    auto setup = app::setup_app(shell, {});
    if (c.origin.empty()) {
      ASSERT_FALSE(setup.ok()) << *c.env;
      EXPECT_EQ(setup.error().rfind("base api url", 0), 0u) << setup.error();
      continue;
    }
    ASSERT_TRUE(setup.ok()) << setup.error();
    auto state = shell.state().get<app::AppState>();
    ASSERT_TRUE(state && state->session && state->session->net);
    const auto& net = *state->session->net;
    EXPECT_EQ(net.origin().buffer(), c.origin);
    EXPECT_EQ(net.allowlist().size(), 34u);
    EXPECT_FALSE(net.csrf_token());
  }
}

// The host that the base URL check judges is the host the requests go to: a name that begins
// with a dotted quad is a name, which plain http may not reach, and only a whole loopback address
// (or localhost) is loopback. Every accepted base is tried against a listener that records where
// the request arrived.
using GatewayBaseUrl = GatewayTest;

TEST_F(GatewayBaseUrl, AcceptedBaseSendsToTheHostThatWasChecked) {
  home_.set("no_proxy", "*");
  home_.set("NO_PROXY", "*");
  backend_.route("GET", ".*", testing::Reply::json(200, Json::object()));
  const std::string port = std::to_string(backend_.port());
  struct Case {
    std::string base;
    std::string arrives_as;  // the Host the listener sees; empty: refused at set-up
    // The name resolves to this machine without any lookup (curl's own "localhost" names), so a
    // base that was wrongly accepted is tried against the listener too.
    bool local = true;
  } cases[] = {
      {"http://127.0.0.1:" + port + "/api/v2", "127.0.0.1:" + port},
      {"http://%31%32%37.0.0.1:" + port + "/api/v2", "127.0.0.1:" + port},
      {"http://0x7f.1:" + port + "/api/v2", "127.0.0.1:" + port},
      {"http://127.0.0.1.:" + port + "/api/v2", "127.0.0.1:" + port},
      {"http://localhost:" + port + "/api/v2", "localhost:" + port},
      {"http://127%2e0.0.1.localhost:" + port + "/api/v2", ""},
      {"http://127.0.0.1.localhost:" + port + "/api/v2", ""},
      {"http://127%2e0.0.1.example.com/api/v2", "", false},
      {"http://%31%32%37.0.0.1.example.com:8080/api/v2", "", false},
      {"http://127.0.0.1x:" + port + "/api/v2", "", false},
      // Over TLS the name itself may be used, but the URI library that reads request URLs again
      // would take it for 127.0.0.1.
      {"https://127.0.0.1.example.com/api/v2", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.base);
    testing::TempHome home;
    home.set("VORLO_API_BASE", c.base);
    testing::FakeShell shell;
    auto setup = app::setup_app(shell, {});
    if (!setup.ok()) {
      EXPECT_TRUE(c.arrives_as.empty()) << setup.error();
      EXPECT_EQ(setup.error().rfind("base api url", 0), 0u) << setup.error();
      continue;
    }
    auto state = shell.state().get<app::AppState>();
    ASSERT_TRUE(state && state->session && state->session->net);
    std::shared_ptr<NetState> net = state->session->net;
    if (!c.local) {
      ADD_FAILURE() << "accepted; origin " << net->origin().buffer();
      continue;  // never sent: the name would be looked up elsewhere
    }
    backend_.clear_requests();
    auto sent = send(net, req("GET", "/barong/identity/ping"));
    EXPECT_TRUE(sent.ok()) << (sent.ok() ? std::string() : sent.error().message.value_or(""));
    const std::string checked(net->origin().encoded_host_and_port());
    EXPECT_FALSE(c.arrives_as.empty()) << "accepted as " << checked;
    EXPECT_EQ(checked, c.arrives_as);
    EXPECT_FALSE(backend_.requests().empty());
    for (const auto& r : backend_.requests()) EXPECT_EQ(r.header("host"), checked) << r.target;
  }
}

// A base with user information is refused, and neither the start-up line nor the fatal message
// carries its user name or password.
TEST(GatewaySetup, BaseWithUserInformationIsRefusedUnseen) {
  for (std::string base : {"https://alice:s3cret@api.vorlo.example/api/v2", "https://alice@api.vorlo.example/",
                           "https://alice:s3cret@bad host/"}) {
    testing::TempHome home;
    home.set("VORLO_API_BASE", base);
    testing::FakeShell shell;
    log::Capture logs;
    std::vector<std::string> fatal;
    app::SetupCaptures captures;
    captures.fatal = [&](const std::string& message) { fatal.push_back(message); };
    EXPECT_FALSE(app::setup_app(shell, captures).ok()) << base;
    ASSERT_EQ(fatal.size(), 1u) << base;
    EXPECT_EQ(fatal[0].rfind("base api url: ", 0), 0u) << fatal[0];
    auto start = logs.find("başlıyor");
    ASSERT_EQ(start.size(), 1u);
    EXPECT_EQ(*start[0].field("api_base"), "[redacted]");
    for (const auto& r : logs.records()) {
      for (const auto& [name, value] : r.fields) EXPECT_EQ(value.find("alice"), std::string::npos) << name;
    }
    EXPECT_EQ(fatal[0].find("alice"), std::string::npos) << fatal[0];
    EXPECT_EQ(fatal[0].find("s3c"), std::string::npos) << fatal[0];
    EXPECT_FALSE(shell.state().get<app::AppState>());
  }
}

// Each broken invariant ends start-up with its own message, not inside the message of a failed
// build: `run` hands setup_app the fatal exit, which gets the whole text.
TEST(GatewaySetup, BrokenInvariantsGoToTheFatalExitWithTheirOwnMessage) {
  struct Case {
    std::string api_base;
    bool log_folder_blocked;
    std::string message_start;
  } cases[] = {
      {"", false, "base api url: "},
      {"http://127.0.0.1:9/api/v2", true, "initializing rolling file appender failed: "},
  };
  for (const auto& c : cases) {
    testing::TempHome home;
    home.set("VORLO_API_BASE", c.api_base);
    if (c.log_folder_blocked) {
      std::filesystem::create_directories(home.root() / "blocked");
      std::ofstream(home.root() / "blocked" / "state") << "a file where the folder should be";
      home.set("XDG_STATE_HOME", (home.root() / "blocked" / "state").string());
    }
    testing::FakeShell shell;
    std::vector<std::string> fatal;
    app::SetupCaptures captures;
    captures.fatal = [&](const std::string& message) { fatal.push_back(message); };
    auto setup = app::setup_app(shell, captures);
    EXPECT_FALSE(setup.ok());
    ASSERT_EQ(fatal.size(), 1u) << c.message_start;
    EXPECT_EQ(fatal[0].rfind(c.message_start, 0), 0u) << fatal[0];
  }
  // A folder that cannot be resolved is the build's failure, not a fatal of its own.
  testing::TempHome home;
  home.set("HOME", std::nullopt);
  home.set("XDG_DATA_HOME", std::nullopt);
  testing::FakeShell shell;
  int fatal = 0;
  app::SetupCaptures captures;
  captures.fatal = [&](const std::string&) { ++fatal; };
  EXPECT_FALSE(app::setup_app(shell, captures).ok());
  EXPECT_EQ(fatal, 0);
}

}  // namespace
}  // namespace vorlo::net
