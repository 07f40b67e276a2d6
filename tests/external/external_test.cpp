/*
 * Tests the two commands that reach outside the application: open_external, which hands an allowed
 * link to the system launcher, and notify_show, which raises a desktop notification. Calls go
 * through the command path with a fake shell whose opener and notifier record what reaches them
 * and can be told to fail. The opener can also be held, which separates the return of the dispatch
 * from the answer to the page.
 */
#include <gtest/gtest.h>

#include "command.hpp"
#include "external/external.hpp"
#include "log/log.hpp"

#include <thread>

namespace vorlo::external {
namespace {

using testing::call_command;
using testing::FakeShell;

TEST(OpenExternal, DecidesByHttpsAndWholeDomain) {
  struct Case {
    std::string url;
    std::optional<std::string> opened;  // what reaches the launcher
  } cases[] = {
      {"https://etherscan.io/tx/0xabc", "https://etherscan.io/tx/0xabc"},
      {"https://www.etherscan.io/tx/1", "https://www.etherscan.io/tx/1"},
      {"https://a.b.vorlo.example/", "https://a.b.vorlo.example/"},
      {"https://notetherscan.io/", std::nullopt},
      {"https://etherscan.io.evil.example/", std::nullopt},
      {"http://etherscan.io/", std::nullopt},
      {"mailto:help@vorlo.example", std::nullopt},
      {"/tx/1", std::nullopt},
      {"", std::nullopt},
      {"HTTPS://MEMPOOL.SPACE/tx/1", "https://mempool.space/tx/1"},
      {"https://user:pw@tronscan.org/#/tx", "https://user:pw@tronscan.org/#/tx"},
      {"https://tronscan.org@evil.example/", std::nullopt},
      {"https://evil.example\\@tronscan.org/", std::nullopt},
      {"https://solscan.io:8443/x", "https://solscan.io:8443/x"},
      // A host that begins with a dotted quad is judged, and opened, whole.
      {"https://1.2.3.4.etherscan.io/tx/1", "https://1.2.3.4.etherscan.io/tx/1"},
      {"https://10.0.0.1.solscan.io:8443/x", "https://10.0.0.1.solscan.io:8443/x"},
      {"https://1.2.3.4.explorer.example/tx/1", std::nullopt},
      {"https://127.0.0.1x/", std::nullopt},
      {"https://1.2.3.4/tx/1", std::nullopt},
      // An escape in the host stands for what a raw character would: refused alike.
      {"https://%22.etherscan.io/tx/1", std::nullopt},
      {"https://%60.etherscan.io/tx/1", std::nullopt},
      {"https://%7B.etherscan.io/tx/1", std::nullopt},
      {"https://%7D.etherscan.io/tx/1", std::nullopt},
      {"https://%77ww.etherscan.io/tx/1", "https://www.etherscan.io/tx/1"},
  };
  for (const auto& c : cases) {
    // A new shell for each row, so the opener's list holds this row's link or nothing.
    FakeShell shell;
    log::Capture logs;
    auto r = call_command(shell, "open_external", {{"url", c.url}});
    auto opened = shell.fake_opener().opened;
    if (c.opened) {
      ASSERT_TRUE(r.ok) << c.url << " " << r.value;
      EXPECT_EQ(opened, std::vector<std::string>{*c.opened}) << c.url;
      EXPECT_EQ(logs.records().size(), 0u);
    } else {
      ASSERT_FALSE(r.ok) << c.url;
      // The page gets one fixed message for every refusal here, whether the scheme, the host or
      // the parsing was at fault.
      EXPECT_EQ(r.value, (Json{{"codes", Json::array()}, {"kind", "bridge"}, {"message", "open: host not allowed"}}));
      EXPECT_TRUE(opened.empty()) << c.url;
      auto lines = logs.find("dış bağlantı allowlist dışı");
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_EQ(lines[0].level, log::Level::Warn);
      EXPECT_EQ(lines[0].target, "vorlo_wallet_desktop_lib::ipc");
      ASSERT_EQ(lines[0].fields.size(), 1u);
      // The field is present but its value is masked, so the log tells that a link was refused and
      // not which one.
      EXPECT_EQ(lines[0].fields[0], (std::pair<std::string, std::string>{"url", "[redacted]"}));
    }
  }
}

TEST(OpenExternal, LauncherFailureAndGuard) {
  FakeShell shell;
  shell.fake_opener().failure = "\"xdg-open\" \"--\" \"https://etherscan.io/\" exited with status 4";
  auto r = call_command(shell, "open_external", {{"url", "https://etherscan.io/"}});
  // The launcher's own text is passed on after the "open: " prefix.
  EXPECT_EQ(r.value["message"], "open: \"xdg-open\" \"--\" \"https://etherscan.io/\" exited with status 4");

  auto tray = call_command(shell, "open_external", {{"url", "https://etherscan.io/"}}, "tray");
  EXPECT_EQ(tray.value["message"], "forbidden window");
  // The one entry is the failed launch. The tray call was stopped before it got to the opener.
  EXPECT_EQ(shell.fake_opener().opened.size(), 1u);
}

// The launcher may keep running (a browser that stays in the foreground): the dispatch returns at
// once and the call is answered when the launcher exits, with its error if it failed.
TEST(OpenExternal, AnswersWhenTheLauncherExitsWithoutWaitingForIt) {
  FakeShell shell;
  // The fake launcher now stays running until finish() is called.
  shell.fake_opener().hold = true;
  // One round with a clean exit and one with an error; an empty optional means success.
  for (std::optional<std::string> error : {std::optional<std::string>(), std::optional<std::string>("exit 3")}) {
    // Uses its own resolver because the test must look at the call while it is still unanswered.
    auto resolver = std::make_shared<testing::CapturingResolver>();
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(ipc::invoke_handler(shell, app::command_table(),
                                    shell::Call{"open_external", {{"url", "https://etherscan.io/tx/1"}}, "main", resolver}));
    // A wide margin for slow machines: the launcher is held, so a dispatch that waited for it
    // would not return at all.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    // The launch happens on another thread, so this polls for up to 200 steps of 5 ms. The shell
    // is shared by both rounds, which is why the second waits for two entries.
    for (int i = 0; i < 200 && shell.fake_opener().opened.size() < (error ? 2u : 1u); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(resolver->wait(std::chrono::milliseconds(100))) << "answered before the launcher exited";
    shell.fake_opener().finish(error);
    ASSERT_TRUE(resolver->wait(std::chrono::seconds(10)));
    EXPECT_EQ(resolver->ok(), !error);
    if (error) {
      EXPECT_EQ(resolver->value()["message"], "open: exit 3");
    }
  }
}

// Limits are 200 bytes for the title and 1000 for the body. A body that is absent or null is
// accepted.
TEST(NotifyShow, ByteLimits) {
  std::string u = "\xC3\xBC";  // two bytes
  struct Case {
    Json args;
    bool shown;
  } cases[] = {
      {{{"title", std::string(200, 't')}, {"body", std::string(1000, 'b')}}, true},
      {{{"title", std::string(201, 't')}, {"body", "b"}}, false},
      {{{"title", "t"}, {"body", std::string(1001, 'b')}}, false},
      {{{"title", std::string(199, 't') + u}, {"body", "b"}}, false},  // 200 characters, 201 bytes
      {{{"title", "t"}}, true},
      {{{"title", "t"}, {"body", nullptr}}, true},
  };
  for (auto& c : cases) {
    FakeShell shell;
    auto r = call_command(shell, "notify_show", c.args);
    EXPECT_EQ(r.ok, c.shown) << c.args.dump();
    // A refused notification must not reach the notifier, not even shortened.
    EXPECT_EQ(shell.fake_notifier().shown.size(), c.shown ? 1u : 0u);
    if (!c.shown) {
      EXPECT_EQ(r.value["message"], "notify: too long");
    }
  }
  FakeShell shell;
  EXPECT_EQ(call_command(shell, "notify_show", {{"title", "t"}}, "receive-compact").value["message"], "forbidden window");
  shell.fake_notifier().failure = "no daemon";
  // A notifier failure is not reported to the page: the call still succeeds.
  EXPECT_TRUE(call_command(shell, "notify_show", {{"title", "t"}, {"body", "b"}}).ok);
}

}  // namespace
}  // namespace vorlo::external
