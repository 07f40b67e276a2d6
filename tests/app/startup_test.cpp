/*
 * Pins what start-up takes from its surroundings: command-line flags, the API base URL, the device
 * name and the folders. The small helpers are called directly and compared with exact results,
 * while the gateway's reading of the URL and the windows probe are reached through setup_app on a
 * FakeShell, whose managed state is then inspected. Environment variables are set through a
 * TempHome before the call that reads them.
 */
#include <gtest/gtest.h>

#include <thread>

#include "app/app.hpp"
#include "fake_shell.hpp"
#include "qa_probe/qa_probe.hpp"
#include "temp_home.hpp"

namespace vorlo::app {
namespace {

// The two spellings treat an empty value differently. An empty argument after the bare flag ends
// the scan with nothing, even if a later "=" form has a path, whereas an empty "=" form is passed
// over and the scan goes on. The argument after a bare flag is taken as it stands, so "--verbose"
// can become the value.
TEST(CliFlagValue, ScanCases) {
  const std::string flag = "--qa-startup-probe";
  struct Case {
    std::vector<std::string> args;
    std::optional<std::string> expected;
  } cases[] = {
      {{"--qa-startup-probe", "/tmp/s.json"}, "/tmp/s.json"},
      {{"--qa-startup-probe=/tmp/s.json"}, "/tmp/s.json"},
      {{"--qa-startup-probe"}, std::nullopt},
      {{"--qa-startup-probe", "", "--qa-startup-probe=/tmp/x"}, std::nullopt},
      {{"--qa-startup-probe=", "--qa-startup-probe=/tmp/x"}, "/tmp/x"},
      {{"--qa-startup-probe", "--verbose"}, "--verbose"},
      {{"--qa-startup-probe", "/a", "--qa-startup-probe", "/b"}, "/a"},
      {{"--qa-startup-probex=/a"}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cli_flag_value(c.args, flag), c.expected) << ::testing::PrintToString(c.args);
  }
  std::vector<std::string> both = {"--qa-windows-probe", "/tmp/w.json", "--qa-startup-probe", "/tmp/s.json"};
  EXPECT_EQ(cli_flag_value(both, "--qa-windows-probe"), "/tmp/w.json");
  EXPECT_EQ(cli_flag_value(both, flag), "/tmp/s.json");
}

TEST(AppInfoParts, ApiHostIsPlainReplacement) {
  EXPECT_EQ(api_host("http://127.0.0.1:8080/api/v2"), "127.0.0.1:8080");
  EXPECT_EQ(api_host("https://api.example.com/api/v2"), "api.example.com");
  EXPECT_EQ(api_host("https://h/x/http://y/api/v2/z"), "h/x/y/z");
}

// COMPUTERNAME wins over HOSTNAME whenever it is readable. A blank one leads to the product name,
// not to HOSTNAME, while bytes that are not UTF-8 count as unset. The suffix is added first and
// the whole is then cut to 64 characters, so 70 letters lose it entirely.
TEST(AppInfoParts, DeviceNameRules) {
  testing::TempHome home;
  const std::string suffix = " \u00B7 Linux";
  struct Case {
    std::optional<std::string> computername;
    std::optional<std::string> hostname;
    std::string expected;
  } cases[] = {
      {"  desk  ", "host", "  desk  " + suffix},
      {"   ", "host", "Vorlo Wallet Desktop" + suffix},
      {"\u3000\u00A0\u2028", "host", "Vorlo Wallet Desktop" + suffix},  // Unicode white space only
      {std::nullopt, "host", "host" + suffix},
      {std::nullopt, std::nullopt, "Vorlo Wallet Desktop" + suffix},
      {std::nullopt, std::string(70, 'a'), std::string(64, 'a')},
      {std::string("\xff\xfe"), "host", "host" + suffix},
  };
  for (const auto& c : cases) {
    home.set("COMPUTERNAME", c.computername);
    home.set("HOSTNAME", c.hostname);
    EXPECT_EQ(device_name(), c.expected);
  }
  // 62 letters: the cut keeps the separator's first two characters.
  home.set("COMPUTERNAME", std::string(62, 'b'));
  // That makes 64 characters but 65 bytes, since the middle dot takes two bytes in UTF-8. A cut at
  // 64 bytes would split it.
  EXPECT_EQ(device_name(), std::string(62, 'b') + " \u00B7");
}

TEST(Startup, ApiBaseFromEnvironment) {
  testing::TempHome home;
  home.set("VORLO_API_BASE", " http://x ");
  // The surrounding spaces survive here; trimming is left to the gateway.
  EXPECT_EQ(choose_api_base(), " http://x ");
  home.set("VORLO_API_BASE", std::string("\xff"));
  EXPECT_EQ(choose_api_base().rfind("https://", 0), 0u);
  home.set("VORLO_API_BASE", std::nullopt);
  EXPECT_EQ(choose_api_base(), std::string("https://") + VORLO_API_HOST + "/api/v2");
}

// The base URL is read once, by the gateway: one it refuses ends start-up, and app_info names the
// host of that reading.
TEST(Startup, ApiBaseRefusedEndsStartup) {
  testing::TempHome home;
  // A query, a bare question mark with nothing after it, and a user name before the host are each
  // refused.
  for (const char* base :
       {"https://api.example.com/api/v2?x=1", "http://127.0.0.1:8080/api/v2?", "https://u@api.example.com/api/v2"}) {
    home.set("VORLO_API_BASE", base);
    testing::FakeShell shell;
    auto started = setup_app(shell, {});
    ASSERT_FALSE(started.ok()) << base;
    EXPECT_EQ(started.error().rfind("base api url: ", 0), 0u) << started.error();
  }
}

TEST(Startup, ApiHostFromTheGatewaysReading) {
  testing::TempHome home;
  home.set("VORLO_API_BASE", " HTTP://127.0.0.1:8080/api/v2\t");
  testing::FakeShell shell;
  ASSERT_TRUE(setup_app(shell, {}).ok());
  auto state = shell.state().get<AppState>();
  ASSERT_TRUE(state);
  // The gateway has trimmed the space and the tab and lower-cased the scheme. api_host matches
  // plain text, so it relies on this form.
  EXPECT_EQ(state->api_base, "http://127.0.0.1:8080/api/v2");
  EXPECT_EQ(api_host(state->api_base), "127.0.0.1:8080");
}

// The windows probe's test switches are ignored by a normal run: with them set, the probe neither
// holds its windows nor gives up after a millisecond (a watchdog that fired would end this test).
TEST(Startup, WindowsProbeSwitchesNeedAutomation) {
  testing::TempHome home;
  home.set("VORLO_QA_WINDOWS_HOLD", "1");
  home.set("VORLO_QA_WINDOWS_TIMEOUT_MS", "1");
  testing::FakeShell shell;
  SetupCaptures captures;
  captures.windows_probe_path = (home.root() / "windows.json").string();
  captures.started = Clock::now();
  ASSERT_TRUE(setup_app(shell, captures).ok());
  auto probe = shell.state().get<qa_probe::WindowsProbe>();
  ASSERT_TRUE(probe);
  EXPECT_FALSE(probe->hold);
  // Far longer than the one millisecond set above, so a timeout that was honoured would have
  // struck by now.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(std::filesystem::exists(*captures.windows_probe_path));
}

TEST(Startup, FoldersFollowXdgUnderIdentifier) {
  testing::TempHome home;
  auto f = resolve_folders();
  ASSERT_TRUE(f.ok());
  EXPECT_EQ(f->data, home.data_dir());
  EXPECT_EQ(f->logs, home.log_dir());
}

}  // namespace
}  // namespace vorlo::app
