// The gateway as start-up builds it from VORLO_API_BASE.

#include <gtest/gtest.h>

#include <fstream>

#include "app/app.hpp"
#include "fake_shell.hpp"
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
