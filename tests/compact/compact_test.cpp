/*
 * Exercises the compact receive window from its argument check to its teardown. Checks on plain
 * values come first: which arguments pass and which window options they produce. The fixture tests
 * then send receive_compact_open through a fake shell and look at the answer, at the fake window
 * labelled "receive-compact" and at the arguments kept in the shared CompactState. Tests about
 * waiting, or about a session that ends midway, start the coroutine directly because they need
 * their own timing and session predicate. Where a test looks at the kept arguments after a failed
 * open, it expects none.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include "command.hpp"
#include "compact/compact.hpp"
#include "fake_shell.hpp"
#include "log/log.hpp"
#include "qa_probe/qa_probe.hpp"
#include "signed_in.hpp"

namespace vorlo::compact {
namespace {

using testing::call_command;
using testing::call_command_text;
using testing::FakeShell;

// Passes valid_args as it stands. Tests copy it and change one field, so a refusal can be traced
// to that field.
const CompactArgs kArgs{"usdt.trc20", "USDT", "TRC-20 \u00B7 Tron", "TXyz1234567890abcdefABCDEFghijklmn"};

// Builds the object form of the command's argument. The keys are the names the reader uses when it
// reports a missing or repeated field.
Json to_json(const CompactArgs& a) {
  return {{"currency", a.currency}, {"ticker", a.ticker}, {"network", a.network}, {"address", a.address}};
}

// Repeats a whole byte sequence, which the std::string(n, c) constructor cannot do for a character
// of several bytes.
std::string times(std::string_view piece, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += piece;
  return s;
}

// Rows on either side of a limit pin it: 32 for currency, 12 for ticker, 10 and 128 for address,
// 48 for network. The network limit counts characters, not bytes, so 48 euro signs pass with 144
// bytes while 49 two-byte letters fail with 98. U+009F, the last C1 control, is refused and its
// neighbour U+00A0 passes.
TEST(CompactArgsCheck, CharactersAndLengths) {
  struct Case {
    const char* field;
    std::string value;
    bool ok;
  } cases[] = {
      {"currency", "USDT.TRC20", false},
      {"currency", "usdt.trc20", true},
      {"currency", "", false},
      {"currency", std::string(32, 'a'), true},
      {"currency", std::string(33, 'a'), false},
      {"currency", "usdt-trc20", false},
      {"ticker", "usdt", true},
      {"ticker", std::string(12, 'T'), true},
      {"ticker", std::string(13, 'T'), false},
      {"ticker", "US DT", false},
      {"address", std::string(9, 'a'), false},
      {"address", std::string(10, 'a'), true},
      {"address", std::string(128, 'a'), true},
      {"address", std::string(129, 'a'), false},
      {"address", "bc1q:abcdefghij", false},
      {"address", "abcdefghij-", false},
      {"address", "abcdefghij_", false},
      {"address", "abcdefghij?", false},
      {"address", "abcde fghij", false},
      {"address", "abcdefghij\u00e9", false},
      {"network", "BNB Smart Chain (BEP20) 2", true},
      {"network", "Tron \u00B7 TRC-20 \u00e7\u011f\u00fc", true},
      {"network", times("\u00e7", 48), true},     // 48 characters, 96 bytes
      {"network", times("\u20ac", 48), true},     // three bytes each
      {"network", times("\u00e7", 49), false},
      {"network", "", false},
      {"network", "a<b", false},
      {"network", "a>b", false},
      {"network", "a\"b", false},
      {"network", "a'b", false},
      {"network", "a\\b", false},
      {"network", "a\tb", false},
      {"network", "a\x7f" "b", false},
      {"network", "a\u0085b", false},
      {"network", "a\u009fb", false},
      {"network", "a\u00a0b", true},
      {"network", "a\xff", false},  // not UTF-8
  };
  for (const auto& c : cases) {
    // A fresh copy for each row keeps the other three fields valid, so the verdict depends on the
    // replaced field alone.
    CompactArgs a = kArgs;
    // Held as std::string so that == compares text; on the const char* it would compare pointers.
    // A name that matches none of the first three selects the address.
    std::string field = c.field;
    (field == "currency" ? a.currency : field == "ticker" ? a.ticker : field == "network" ? a.network : a.address) = c.value;
    EXPECT_EQ(valid_args(a), c.ok) << c.field << " = " << c.value;
  }
}

// Checks the two outputs made from the arguments. The quote in this network name would fail
// valid_args, yet args_json must escape it by itself, because its text becomes part of a script.
TEST(CompactArgsCheck, WindowSettingsAndInjectedObject) {
  CompactArgs a{"btc", "BTC", "Bit\"coin", "bc1qabcdefgh"};
  EXPECT_EQ(args_json(a), R"({"currency":"btc","ticker":"BTC","network":"Bit\"coin","address":"bc1qabcdefgh"})");
  auto o = compact_window_options(kArgs);
  EXPECT_EQ(o.label, "receive-compact");
  EXPECT_EQ(o.url, "index.html?win=receive-compact");
  // Ticker and network are joined with a middle dot. This network contains one of its own, hence
  // three dots in the title.
  EXPECT_EQ(o.title, "Vorlo Wallet \u00B7 USDT \u00B7 TRC-20 \u00B7 Tron");
  EXPECT_EQ(std::pair(o.width, o.height), std::pair(380, 600));
  EXPECT_EQ(o.min_size, (std::pair<int, int>{340, 520}));
  EXPECT_FALSE(o.resizable);
  EXPECT_TRUE(o.always_on_top);
  EXPECT_TRUE(o.decorations);
  // The page receives its arguments through this global, assigned from the same JSON text that
  // args_json returns.
  EXPECT_EQ(o.init_script, "window.__VORLO_COMPACT__ = " + args_json(kArgs) + ";");
}

// Registers what the command looks up in the shell. The fixture keeps its own pointers to the same
// state objects, so a test can read the kept arguments or end the session behind the command's
// back.
struct CompactFixture : ::testing::Test {
  void SetUp() override {
    shell.state().manage(state);
    app_state = testing::manage_signed_in_state(shell);
    shell.add_window("main");
  }
  FakeShell shell;
  std::shared_ptr<CompactState> state = std::make_shared<CompactState>();
  std::shared_ptr<app::AppState> app_state;
};

// Walks one window through its life: built, reused for equal arguments, replaced for different
// ones, and built again after a close. Holding the earlier window pointers is what lets the test
// tell reuse from replacement.
TEST_F(CompactFixture, OpensReusesAndRebuilds) {
  log::Capture capture;
  auto r = call_command(shell, "receive_compact_open", {{"args", to_json(kArgs)}});
  ASSERT_TRUE(r.ok) << r.text;
  EXPECT_EQ(capture.count("compact Al penceresi açıldı"), 1u);
  auto first = shell.fake_window("receive-compact");
  ASSERT_TRUE(first);

  // Same facts (array form): the window is brought forward, not rebuilt.
  r = call_command(shell, "receive_compact_open",
                   {{"args", {kArgs.currency, kArgs.ticker, kArgs.network, kArgs.address}}});
  ASSERT_TRUE(r.ok) << r.text;
  EXPECT_EQ(shell.fake_window("receive-compact"), first);
  // The exact list also proves that no destroy was attempted on the reused window.
  EXPECT_EQ(first->operations(), (std::vector<std::string>{"unminimize", "show", "set_focus"}));

  // Another network: destroyed and rebuilt with the new title.
  CompactArgs other = kArgs;
  other.network = "Ethereum";
  r = call_command(shell, "receive_compact_open", {{"args", to_json(other)}});
  ASSERT_TRUE(r.ok) << r.text;
  EXPECT_TRUE(first->destroyed());
  auto second = shell.fake_window("receive-compact");
  // Both halves are needed: a missing window would also differ from the first one.
  ASSERT_TRUE(second && second != first);
  EXPECT_EQ(second->options().title, "Vorlo Wallet \u00B7 USDT \u00B7 Ethereum");

  // Closed by the user: the same facts build a new window.
  ASSERT_TRUE(second->close().ok());
  r = call_command(shell, "receive_compact_open", {{"args", to_json(other)}});
  ASSERT_TRUE(r.ok);
  EXPECT_NE(shell.fake_window("receive-compact"), second);
  // Three builds in four opens: the first, the one for Ethereum and the one after the close. The
  // reuse logs nothing.
  EXPECT_EQ(capture.count("compact Al penceresi açıldı"), 3u);
}

// Covers the refusals in turn, and checks that none of them leaves a window behind.
TEST_F(CompactFixture, Refusals) {
  log::Capture capture;
  CompactArgs bad = kArgs;
  bad.address = "short";
  auto r = call_command(shell, "receive_compact_open", {{"args", to_json(bad)}});
  EXPECT_EQ(r.text, R"({"codes":[],"kind":"bridge","message":"compact args"})");
  EXPECT_EQ(capture.count("compact pencere argümanları reddedildi"), 1u);
  // The refusal record has no fields, so the rejected address does not reach the log that way.
  for (const auto& rec : capture.find("compact pencere argümanları reddedildi")) EXPECT_TRUE(rec.fields.empty());

  r = call_command(shell, "receive_compact_open", {{"args", to_json(kArgs)}}, "tray");
  EXPECT_EQ(r.value["message"], "forbidden window");
  r = call_command(shell, "receive_compact_open", {{"args", {{"currency", "btc"}}}});
  // Errors from the argument reader are plain strings, unlike the objects with a message above.
  // Three fields are missing here and the first of them is named.
  EXPECT_EQ(r.value, "invalid args `args` for command `receive_compact_open`: missing field `ticker`");
  // A repeated field, as the page sent it: the reader's refusal, not the last value.
  r = call_command_text(shell, "receive_compact_open",
                        R"({"args":{"currency":"usdt","ticker":"USDT","network":"TRC20",)"
                        R"("address":"TQn9Y2khEsLJW1ChVWFMSMeRDow5KcbLSE","address":"TAnotherAddress0000000000"}})");
  // Sent as raw text because a Json object cannot hold the same key twice; the repetition would be
  // lost before the call.
  EXPECT_EQ(r.value, "invalid args `args` for command `receive_compact_open`: duplicate field `address`");
  EXPECT_FALSE(shell.fake_window("receive-compact"));

  shell.create_failure = "no display";
  r = call_command(shell, "receive_compact_open", {{"args", to_json(kArgs)}});
  EXPECT_EQ(r.value["message"], "compact window: no display");
  // Arguments are not kept for a window that could not be created.
  EXPECT_FALSE(state->args);
}

// A window that ignores destroy: the wait gives up.
TEST_F(CompactFixture, BusyWhenTheOldWindowStays) {
  auto stuck = shell.add_window("receive-compact");
  // From here on the window's operations fail, so the destroy request is recorded but the window
  // stays under its label.
  stuck->fail_with("busy");
  // Started directly to pass a short timing; the command offers the test no place for one.
  auto future = boost::asio::co_spawn(shell.runtime().executor(),
                                      receive_compact_open(shell, kArgs, OpenTiming{std::chrono::milliseconds(120),
                                                                                    std::chrono::milliseconds(30)}),
                                      boost::asio::use_future);
  // Blocks this thread while the coroutine runs on the shell's runtime.
  auto result = future.get();
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message, "compact window busy");
  EXPECT_FALSE(state->args);
  // The old window is asked to go before anything else is done to it.
  EXPECT_EQ(stuck->operations().front(), "destroy");
}

// The window shows an address of the signed-in user: once the session is over nothing opens it,
// and the windows probe's sample, which belongs to nobody, opens without a session.
TEST_F(CompactFixture, OpensOnlyForTheSignedInSession) {
  testing::end_session(*app_state->session);
  auto r = call_command(shell, "receive_compact_open", {{"args", to_json(kArgs)}});
  EXPECT_EQ(r.text, R"({"codes":[],"kind":"bridge","message":"compact window: no session"})");
  EXPECT_FALSE(shell.fake_window("receive-compact"));
  EXPECT_FALSE(state->args);
  // Bad arguments are still named as such.
  CompactArgs bad = kArgs;
  bad.address = "short";
  // Arguments are checked before the session, so this message wins even though the session has
  // ended.
  EXPECT_EQ(call_command(shell, "receive_compact_open", {{"args", to_json(bad)}}).value["message"], "compact args");

  // The session is still over here; managing the probe object is the one thing that changed, and
  // it is enough to let the open through.
  shell.state().manage(std::make_shared<qa_probe::WindowsProbe>());
  r = call_command(shell, "receive_compact_open", {{"args", to_json(kArgs)}});
  EXPECT_TRUE(r.ok) << r.text;
  EXPECT_TRUE(shell.fake_window("receive-compact"));
}

// An open under way when its session ends: it builds nothing after its wait, and a window it built
// as the session ended is destroyed again.
TEST_F(CompactFixture, AnOpenUnderWayActsOnlyForItsSession) {
  // Five seconds is far more than the test needs, so the wait ends because the window goes, not
  // because time runs out.
  const OpenTiming timing{std::chrono::milliseconds(5000), std::chrono::milliseconds(10)};
  auto stuck = shell.add_window("receive-compact");
  stuck->fail_with("busy");
  // Atomic because this thread writes it while the coroutine reads it on the runtime, and shared
  // so that the predicate keeps it alive.
  auto current = std::make_shared<std::atomic<bool>>(true);
  auto waiting = boost::asio::co_spawn(shell.runtime().executor(),
                                       receive_compact_open(shell, kArgs, timing, [current] { return current->load(); }),
                                       boost::asio::use_future);
  while (stuck->operations().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // The session must end before the old window is released. In the other order the coroutine could
  // see the label free while the predicate still says true, and build.
  current->store(false);
  stuck->fail_with(std::nullopt);
  (void)stuck->destroy();
  auto result = waiting.get();
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message, "compact window: no session");
  EXPECT_FALSE(shell.fake_window("receive-compact"));

  // The session ends between the last look and the build: checked once more after it.
  auto calls = std::make_shared<std::atomic<int>>(0);
  // The predicate answers true on calls one and two and false on the third, which places the end
  // of the session right after the build.
  auto built = boost::asio::co_spawn(shell.runtime().executor(),
                                     receive_compact_open(shell, kArgs, timing, [calls] { return ++*calls <= 2; }),
                                     boost::asio::use_future);
  result = built.get();
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message, "compact window: no session");
  // Pins the number of looks at the session. A look added to or removed from the open shifts the
  // build against the threshold of 2 above, so both numbers must change together.
  EXPECT_EQ(calls->load(), 3);
  EXPECT_FALSE(shell.fake_window("receive-compact"));
  EXPECT_FALSE(state->args);
}

TEST_F(CompactFixture, CloseDestroysTheWindowAndForgetsItsAddress) {
  close_compact_window(shell);  // nothing open: nothing to do
  ASSERT_TRUE(call_command(shell, "receive_compact_open", {{"args", to_json(kArgs)}}).ok);
  // The held pointer keeps the fake window readable after it has been destroyed.
  auto window = shell.fake_window("receive-compact");
  close_compact_window(shell);
  EXPECT_TRUE(window->destroyed());
  EXPECT_FALSE(state->args);
  // The same facts again build a new window.
  ASSERT_TRUE(call_command(shell, "receive_compact_open", {{"args", to_json(kArgs)}}).ok);
  // Shows that close cleared the way for a fresh build instead of leaving something to be reused.
  EXPECT_NE(shell.fake_window("receive-compact"), window);
}

}  // namespace
}  // namespace vorlo::compact
