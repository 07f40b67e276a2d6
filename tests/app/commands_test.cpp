#include <gtest/gtest.h>

#include "command.hpp"
#include "temp_home.hpp"

namespace vorlo::app {
namespace {

using testing::call_command;
using testing::FakeShell;

TEST(Commands, AppInfoMembersInOrder) {
  testing::TempHome home;
  home.set("VORLO_API_BASE", "http://127.0.0.1:8080/api/v2");
  home.set("COMPUTERNAME", "desk");
  FakeShell shell;
  ASSERT_TRUE(setup_app(shell, {}).ok());
  auto r = call_command(shell, "app_info", Json::object(), "tray");
  ASSERT_TRUE(r.ok) << r.value;
  std::vector<std::string> keys;
  auto ordered = shell::OrderedJson::parse(r.text);
  for (auto& [k, v] : ordered.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"version", "apiHost", "userAgent", "build", "platform", "deviceName",
                                            "vaultBackend", "qaProbe"}));
  EXPECT_EQ(r.value["apiHost"], "127.0.0.1:8080");
  EXPECT_EQ(r.value["userAgent"], "VorloWallet-Desktop (Linux)");
  EXPECT_EQ(r.value["build"], "qa");
  EXPECT_EQ(r.value["platform"], "linux");
  EXPECT_EQ(r.value["version"], "0.1.6");
  EXPECT_EQ(r.value["deviceName"], "desk \u00B7 Linux");
  EXPECT_EQ(r.value["vaultBackend"], "keychain");
  EXPECT_TRUE(r.value["qaProbe"].is_null());
}

TEST(Commands, UnknownNameIsNotHandled) {
  FakeShell shell;
  EXPECT_FALSE(call_command(shell, "App_Info").handled);
  EXPECT_FALSE(call_command(shell, "app_info ").handled);
}

TEST(Commands, WindowShowMainBringsMainForward) {
  FakeShell shell;
  auto main = shell.add_window("main");
  auto r = call_command(shell, "window_show_main", Json::object(), "tray");
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(main->operations(), (std::vector<std::string>{"unminimize", "show", "set_focus"}));
}

}  // namespace
}  // namespace vorlo::app
