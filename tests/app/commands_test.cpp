/*
 * Calls commands on a FakeShell by name, arguments and window label, and checks the answers and
 * the table that decides which window may call what. An answer is looked at in two forms: the
 * parsed value for single members, and the raw text where the order of members counts. Whether a
 * name was handled at all is told apart from whether the call succeeded. The tests share no state,
 * since each builds its own shell and, where settings or files matter, its own temporary home.
 */
#include <gtest/gtest.h>

#include <algorithm>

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
  // The order is taken from the raw text through OrderedJson, which keeps members as they were
  // written.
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
  // The key list above already holds "qaProbe", so this null is a member that was sent and not one
  // that is missing.
  EXPECT_TRUE(r.value["qaProbe"].is_null());
}

// Every command serves the windows of its row and no other: a call from any other window, with
// arguments its row accepts, is refused before the body runs.
TEST(Commands, EachCommandServesItsWindows) {
  testing::TempHome home;
  FakeShell shell;
  const std::vector<std::string> main = {"main"};
  const Json compact_args = {{"currency", "usdt"}, {"ticker", "USDT"}, {"network", "trc20"}, {"address", "T1"}};
  const Json labels = {{"open", "o"}, {"receive", "r"}, {"lock", "l"}, {"quit", "q"}};
  struct Case {
    const char* command;
    Json args;
    std::vector<std::string> windows;  // empty: any window
  } cases[] = {
      {"kv_get", {{"key", "k"}}, {}},
      {"kv_set", {{"key", "k"}, {"value", "v"}}, {}},
      {"kv_remove", {{"key", "k"}}, {}},
      {"app_info", Json::object(), {}},
      {"qa_ready", {{"what", "x"}}, {}},
      {"window_show_main", Json::object(), {}},
      {"vault_registration", Json::object(), {}},
      {"session_state", Json::object(), {}},
      {"activity_ping", Json::object(), {}},
      {"lock_configure", {{"idleMinutes", 5}}, {}},
      {"net_status", Json::object(), {}},
      {"session_lock", Json::object(), {}},
      {"api_call", {{"req", {{"method", "GET"}, {"path", "/peatio/account/balances"}}}}, main},
      {"auth_login", {{"email", "a@b.c"}, {"password", "p"}}, main},
      {"auth_logout", Json::object(), main},
      {"auth_device_login", {{"pin", "1234"}}, main},
      {"auth_device_register", {{"pin", "1234"}}, main},
      {"pin_change", {{"oldPin", "1234"}, {"newPin", "5678"}}, main},
      {"vault_clear_device", Json::object(), main},
      {"clipboard_copy", {{"text", "t"}}, {"main", "receive-compact"}},
      {"clipboard_read", Json::object(), main},
      {"open_external", {{"url", "https://example.com"}}, main},
      {"notify_show", {{"title", "t"}, {"body", "b"}}, main},
      {"export_file", {{"name", "a.csv"}, {"content", "x"}}, main},
      {"log_export", Json::object(), main},
      {"receive_compact_open", {{"args", compact_args}}, main},
      {"tray_set_labels", {{"labels", labels}}, main},
      {"tray_set_snapshot", {{"snapshot", Json::object()}}, main},
      {"tray_get_snapshot", Json::object(), {"tray"}},
      {"tray_action", {{"action", "open"}}, {"tray"}},
      {"update_check", Json::object(), main},
      {"update_install", Json::object(), main},
      {"update_relaunch", Json::object(), main},
  };
  // Ties the list to the table: a command added to the table without a case here fails at once,
  // before any row is looked at.
  ASSERT_EQ(std::size(cases), app::command_table().commands().size());
  for (const auto& c : cases) {
    const auto* row = app::command_table().find(c.command);
    ASSERT_TRUE(row) << c.command;
    for (std::string window : {"main", "tray", "receive-compact"}) {
      const bool served = c.windows.empty() || std::find(c.windows.begin(), c.windows.end(), window) != c.windows.end();
      // The row is checked for all three windows, the serving ones included, so a row that is too
      // narrow fails just like one that is too wide.
      EXPECT_EQ(row->windows.serves(window), served) << c.command << " from " << window;
      if (served) continue;  // the bodies have effects of their own; their tests call them
      auto r = call_command(shell, c.command, c.args, window);
      EXPECT_FALSE(r.ok) << c.command << " from " << window;
      EXPECT_EQ(r.value["message"], "forbidden window") << c.command << " from " << window << ": " << r.value;
    }
  }
}

// Names match exactly: a different case or one trailing space makes another name. Such a call is
// left unhandled, which is not the same as a refused one.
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
  // The whole list is compared, so a further window operation or another order fails too.
  EXPECT_EQ(main->operations(), (std::vector<std::string>{"unminimize", "show", "set_focus"}));
}

}  // namespace
}  // namespace vorlo::app
