// The gateway as start-up builds it from VORLO_API_BASE.

#include <gtest/gtest.h>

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
      {std::nullopt, std::string("https://") + VORLO_API_HOST + "/"},
      {"", ""},
      {"::not a url::", ""},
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

}  // namespace
}  // namespace vorlo::net
