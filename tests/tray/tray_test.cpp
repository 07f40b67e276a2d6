/*
 * Drives the tray code through a fake shell with a signed-in session and checks what reaches the
 * fake: menu entries, windows, events and command answers. The fixture registers the tray state
 * and the session before a test body runs, and build_tray() must succeed before a test uses the
 * icon, as fake_tray() is dereferenced without a check. Icon clicks toggle the popover on another
 * thread, so their results are polled for; menu clicks, commands and focus changes are checked at
 * once.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "command.hpp"
#include "fake_shell.hpp"
#include "log/log.hpp"
#include "signed_in.hpp"
#include "tray/tray.hpp"

namespace vorlo::tray {
namespace {

using testing::call_command;
using testing::call_command_text;
using testing::FakeShell;
using Kind = shell::TrayIconEvent::Kind;
using Button = shell::TrayIconEvent::Button;

struct TrayFixture : ::testing::Test {
  void SetUp() override {
    shell.state().manage(state);
    app_state = testing::manage_signed_in_state(shell);
    main = shell.add_window("main");
  }
  // Gives each menu entry as id=text; an entry with neither, such as the one between receive and
  // lock, shows as "=".
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const auto& item : shell.fake_tray()->menu()) out.push_back(item.id + "=" + item.text);
    return out;
  }
  // Waits until the popover toggle on the blocking pool has settled.
  bool wait_visible(bool visible) {
    // Makes 200 tries 10 ms apart, about two seconds. A missing window matches neither state, so
    // waiting for false also fails when no popover was ever created.
    for (int i = 0; i < 200; ++i) {
      auto w = shell.fake_window("tray");
      if (w && w->is_visible().value() == visible) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  void click(Button button, bool released, shell::TrayRect rect = {1000, 0, 24, 24}) {
    shell.fake_tray()->raise({Kind::Click, button, released, rect});
  }

  FakeShell shell;
  std::shared_ptr<TrayState> state = std::make_shared<TrayState>();
  std::shared_ptr<app::AppState> app_state;
  std::shared_ptr<testing::FakeWindow> main;
};

TEST_F(TrayFixture, BuildsTheIconOnceAndReplacesOnlyTheMenu) {
  ASSERT_TRUE(build_tray(shell, TrayLabels{}).ok());
  auto icon = shell.fake_tray();
  EXPECT_EQ(icon->options().id, "main");
  EXPECT_EQ(icon->options().tooltip, "Vorlo Wallet");
  EXPECT_TRUE(icon->options().default_window_icon);
  EXPECT_FALSE(icon->options().menu_on_left_click);
  EXPECT_EQ(texts(), (std::vector<std::string>{"open=Vorlo Wallet", "receive=Receive", "=", "lock=Lock", "=", "quit=Quit"}));

  // Object form with an unknown key and an empty text; array form.
  auto r = call_command(shell, "tray_set_labels",
                        {{"labels", {{"open", ""}, {"receive", "Al"}, {"lock", "Kilitle"}, {"quit", "Çık"}, {"x", 1}}}});
  // The key x holds a number, yet the call succeeds: only the four known fields have to be
  // strings.
  ASSERT_TRUE(r.ok) << r.text;
  EXPECT_EQ(texts(), (std::vector<std::string>{"open=", "receive=Al", "=", "lock=Kilitle", "=", "quit=Çık"}));
  r = call_command(shell, "tray_set_labels", {{"labels", {"A", "B", "C", "D"}}});
  ASSERT_TRUE(r.ok) << r.text;
  // Array elements are taken in the order open, receive, lock, quit. Quit is at index 5, not 3,
  // because two textless entries come before it.
  EXPECT_EQ(texts()[5], "quit=D");
  // Two relabels later there is still one creation, so the icon was kept and only its menu
  // changed.
  EXPECT_EQ(shell.tray_creations(), 1);
  EXPECT_EQ(shell.fake_tray()->options().tooltip, "Vorlo Wallet");
}

// The page sends its labels at start and again once its language is resolved, often the same
// texts: a relabel keeps the entries and their ids, and the same labels change nothing, so a
// click the desktop sends meanwhile still lands.
TEST_F(TrayFixture, ARelabelKeepsTheEntriesAndTheSameLabelsChangeNothing) {
  ASSERT_TRUE(build_tray(shell, TrayLabels{}).ok());
  auto icon = shell.fake_tray();
  const auto ids = [&] {
    std::vector<std::string> out;
    for (const auto& item : icon->menu()) out.push_back(item.id);
    return out;
  };
  const std::vector<std::string> entries = {"open", "receive", "", "lock", "", "quit"};
  ASSERT_EQ(ids(), entries);
  EXPECT_TRUE(call_command(shell, "tray_set_labels", {{"labels", {"Vorlo Wallet", "Receive", "Lock", "Quit"}}}).ok);
  // These texts equal the defaults given to build_tray(), so no menu is set; the menu the icon was
  // created with is not counted either.
  EXPECT_EQ(icon->menu_sets(), 0);
  EXPECT_TRUE(call_command(shell, "tray_set_labels", {{"labels", {"Vorlo Wallet", "Al", "Kilitle", "Çık"}}}).ok);
  // Three of the four texts are new, but they arrive in a single menu replacement.
  EXPECT_EQ(icon->menu_sets(), 1);
  EXPECT_EQ(ids(), entries);
  EXPECT_TRUE(call_command(shell, "tray_set_labels", {{"labels", {"Vorlo Wallet", "Al", "Kilitle", "Çık"}}}).ok);
  // The comparison is with the labels last set, not with the defaults.
  EXPECT_EQ(icon->menu_sets(), 1);
  EXPECT_EQ(texts(), (std::vector<std::string>{"open=Vorlo Wallet", "receive=Al", "=", "lock=Kilitle", "=", "quit=Çık"}));
  EXPECT_EQ(shell.tray_creations(), 1);
}

// Compares the whole answer of each refused call. Bad arguments are answered with a JSON string
// and a forbidden window with a JSON object, so callers have to handle both shapes.
TEST_F(TrayFixture, SetLabelsRefusals) {
  ASSERT_TRUE(build_tray(shell, TrayLabels{}).ok());
  struct Case {
    Json args;
    std::string window;
    std::string answer;
  } cases[] = {
      {{{"labels", {{"open", "a"}, {"receive", "b"}, {"lock", "c"}}}}, "main",
       "\"invalid args `labels` for command `tray_set_labels`: missing field `quit`\""},
      {{{"labels", {"a", "b", "c"}}}, "main",
       "\"invalid args `labels` for command `tray_set_labels`: invalid length 3, expected struct TrayLabels with 4 elements\""},
      {{{"labels", {{"open", 1}, {"receive", "b"}, {"lock", "c"}, {"quit", "d"}}}}, "main",
       "\"invalid args `labels` for command `tray_set_labels`: invalid type: integer `1`, expected a string\""},
      {Json::object(), "main", "\"invalid args `labels` for command `tray_set_labels`: command tray_set_labels missing required key labels\""},
      {{{"labels", {"a", "b", "c", "d"}}}, "tray", R"({"codes":[],"kind":"bridge","message":"forbidden window"})"},
      {{{"labels", {"a", "b", "c", "d"}}}, "receive-compact", R"({"codes":[],"kind":"bridge","message":"forbidden window"})"},
  };
  for (const auto& c : cases) {
    auto r = call_command(shell, "tray_set_labels", c.args, c.window);
    EXPECT_FALSE(r.ok) << c.args.dump();
    EXPECT_EQ(r.text, c.answer);
  }
  // None of the six refusals reached the menu, which still shows the labels it was built with.
  EXPECT_EQ(texts()[0], "open=Vorlo Wallet");

  // A repeated field is refused as the page sent it; a repeated unknown key is ignored like the key.
  auto r = call_command_text(shell, "tray_set_labels",
                             R"({"labels":{"open":"a","receive":"b","lock":"c","quit":"d","lock":"e"}})");
  EXPECT_EQ(r.text, "\"invalid args `labels` for command `tray_set_labels`: duplicate field `lock`\"");
  // The whole call is refused before a label is used: neither "c" nor "e" shows.
  EXPECT_EQ(texts()[3], "lock=Lock");
  r = call_command_text(shell, "tray_set_labels",
                        R"({"labels":{"x":1,"open":"a","receive":"b","lock":"c","quit":"d","x":2}})");
  ASSERT_TRUE(r.ok) << r.text;
  EXPECT_EQ(texts()[3], "lock=c");
}

// Each failure is switched on in the fake, checked by its message and switched off again; the
// calls that follow show that a failed attempt does not block a retry.
TEST_F(TrayFixture, BuildFailuresAndRetry) {
  shell.tray_failure = "no tray";
  auto r = build_tray(shell, TrayLabels{});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message, "tray: no tray");
  shell.tray_failure.reset();
  ASSERT_TRUE(build_tray(shell, TrayLabels{}).ok());  // tried again

  shell.menu_failure = "bad menu";
  // The labels are the ones already shown, yet the menu failure still surfaces: the menu is made
  // even when nothing would change.
  EXPECT_EQ(build_tray(shell, TrayLabels{}).error().message, "tray menu: bad menu");
  shell.menu_failure.reset();
  shell.fake_tray()->set_menu_failure = "gone";
  // Different labels are needed to reach the set_menu step, since equal ones leave the menu alone.
  const TrayLabels other{"a", "b", "c", "d"};
  EXPECT_EQ(build_tray(shell, other).error().message, "tray set_menu: gone");
  // The menu still shows the old labels, so the same new ones are tried again.
  shell.fake_tray()->set_menu_failure.reset();
  ASSERT_TRUE(build_tray(shell, other).ok());
  EXPECT_EQ(shell.fake_tray()->menu()[5].text, "d");
  EXPECT_EQ(shell.tray_creations(), 2);
}

TEST_F(TrayFixture, ActionsAndMenu) {
  ASSERT_TRUE(build_tray(shell, TrayLabels{}).ok());
  auto popover = shell.add_window("tray");
  // Shown first, so that its hidden state after the click can be credited to the action.
  ASSERT_TRUE(popover->show().ok());

  shell.fake_tray()->click_menu("receive");
  EXPECT_FALSE(popover->is_visible().value());
  // Compares the full list in order: the window is restored and shown before it takes the focus,
  // and nothing else is done to it.
  EXPECT_EQ(main->operations(), (std::vector<std::string>{"unminimize", "show", "set_focus"}));
  auto nav = shell.events_named("tray:navigate");
  ASSERT_EQ(nav.size(), 1u);
  EXPECT_EQ(nav[0].target, "*");
  EXPECT_EQ(nav[0].text, R"({"to":"/receive"})");

  shell.fake_tray()->click_menu("lock");
  ASSERT_EQ(shell.events_named("tray:lock").size(), 1u);
  EXPECT_EQ(shell.events_named("tray:lock")[0].text, "{}");

  shell.fake_tray()->click_menu("Quit");  // ids are exact
  EXPECT_FALSE(shell.exit_code());
  shell.fake_tray()->click_menu("quit");
  EXPECT_EQ(shell.exit_code(), 0);

  // Case matters here too, but "Open" gives the caller an error, where the menu click on "Quit"
  // simply had no effect.
  EXPECT_EQ(handle_tray_action(shell, "Open").error().message, "tray action");
  // The action itself is valid, as the same call from the tray window shows below; only the
  // calling window causes the refusal.
  auto r = call_command(shell, "tray_action", {{"action", "hide"}}, "main");
  EXPECT_EQ(r.text, R"({"codes":[],"kind":"bridge","message":"forbidden window"})");
  ASSERT_TRUE(popover->show().ok());
  r = call_command(shell, "tray_action", {{"action", "hide"}}, "tray");
  EXPECT_TRUE(r.ok);
  EXPECT_FALSE(popover->is_visible().value());
  r = call_command(shell, "tray_action", {{"action", "nope"}}, "tray");
  EXPECT_EQ(r.text, R"({"codes":[],"kind":"bridge","message":"tray action"})");
}

// Starts with icon events that must do nothing, then toggles three times with a released left
// click: create and show, hide, show again.
TEST_F(TrayFixture, ReleasedLeftClicksTogglePopover) {
  ASSERT_TRUE(build_tray(shell, TrayLabels{}).ok());
  click(Button::Left, false);
  click(Button::Right, true);
  shell.fake_tray()->raise({Kind::DoubleClick, Button::Left, true, {0, 0, 1, 1}});
  // A toggle would run on another thread, so a wrong one gets 50 ms to appear before the check.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(shell.fake_window("tray"));  // presses, other buttons and double clicks open nothing

  // The icon's top edge at 500 leaves room for the 460-high popover above it.
  click(Button::Left, true, {1000, 500, 24, 24});
  ASSERT_TRUE(wait_visible(true));
  auto popover = shell.fake_window("tray");
  const auto& o = popover->options();
  EXPECT_EQ(o.url, "index.html?win=tray");
  EXPECT_EQ(o.title, "Vorlo Wallet");
  EXPECT_EQ(std::pair(o.width, o.height), std::pair(320, 460));
  EXPECT_FALSE(o.decorations);
  EXPECT_FALSE(o.resizable);
  EXPECT_TRUE(o.always_on_top);
  // This is the creation option, not the current state: the window is created hidden and shown by
  // a later step, which wait_visible() has already seen.
  EXPECT_FALSE(o.visible);
  EXPECT_EQ(o.init_script, "window.__VORLO_TRAY__ = true;");
  // 1000 + 12 - 160; 500 - 460.
  EXPECT_EQ(popover->position(), (std::pair<int, int>{852, 40}));

  click(Button::Left, true);
  ASSERT_TRUE(wait_visible(false));
  click(Button::Left, true);
  ASSERT_TRUE(wait_visible(true));
  EXPECT_EQ(shell.fake_window("tray"), popover);  // shown again, not rebuilt

  // The callback is called directly, in place of the desktop. Gaining focus changes nothing;
  // losing it hides the popover before the callback returns.
  o.on_focus_changed(true);
  EXPECT_TRUE(popover->is_visible().value());
  o.on_focus_changed(false);
  EXPECT_FALSE(popover->is_visible().value());
}

// x is the icon's left edge plus half its width minus half the popover's, each half rounded down,
// and may be negative. y is the icon's top less the popover's height when that is at least 0, and
// otherwise the icon's own top.
TEST(TrayPlacement, CentreUnderOrOverTheIcon) {
  EXPECT_EQ(tray_centre_position({100, 0, 25, 22}, {320, 460}), (std::pair<int, int>{-48, 0}));  // 100 + 12 - 160
  // 460 is the smallest top edge with room above: 460 - 460 = 0. One pixel less, as in the next
  // case, leaves y at 459.
  EXPECT_EQ(tray_centre_position({100, 460, 24, 24}, {320, 460}), (std::pair<int, int>{-48, 0}));
  // The odd width 321 is halved to 160, so x is the same as for 320.
  EXPECT_EQ(tray_centre_position({100, 459, 24, 24}, {321, 460}), (std::pair<int, int>{-48, 459}));
}

// Opens the popover with no icon event before it, so there is no rectangle to place it by and
// position() stays empty.
TEST_F(TrayFixture, PopoverWithoutIconEventIsShownUnplaced) {
  log::Capture capture;
  shell.create_failure = "no display";
  // The failed creation shows up only as one log entry, and the next call can still create the
  // window.
  open_tray_popover(shell);
  EXPECT_EQ(capture.count("tepsi popover penceresi açılamadı"), 1u);
  shell.create_failure.reset();
  open_tray_popover(shell);
  auto popover = shell.fake_window("tray");
  ASSERT_TRUE(popover);
  EXPECT_TRUE(popover->is_visible().value());
  EXPECT_FALSE(popover->position());
}

// Tests the size limit at its edge, then the accepted types, the windows allowed to call each
// command, and null as the way to clear. The event counts along the way show that a refused
// snapshot is not announced.
TEST_F(TrayFixture, SnapshotLimitsAndGuards) {
  // {"p":"…"} is 8 bytes around the text.
  auto sized = [](std::size_t bytes) { return Json{{"p", std::string(bytes - 8, 'x')}}; };
  // 8184 characters and 8 bytes of wrapping make exactly 8192, the largest size accepted.
  auto r = call_command(shell, "tray_set_snapshot", {{"snapshot", sized(8192)}});
  ASSERT_TRUE(r.ok) << r.text;
  auto events = shell.events_named("tray:snapshot");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].target, "tray");
  // The event carries no data, only the news of a change; the snapshot itself is read with
  // tray_get_snapshot.
  EXPECT_EQ(events[0].text, "null");

  r = call_command(shell, "tray_set_snapshot", {{"snapshot", sized(8193)}});
  EXPECT_EQ(r.text, R"({"codes":[],"kind":"bridge","message":"snapshot: too large"})");
  // Multi-byte text counts in bytes: 4,093 two-byte characters make 8,194 bytes.
  std::string wide;
  for (int i = 0; i < 4093; ++i) wide += "\u00e7";
  // Counted in characters this would be 4093 + 8 = 4101 and would pass.
  r = call_command(shell, "tray_set_snapshot", {{"snapshot", {{"p", wide}}}});
  EXPECT_EQ(r.value["message"], "snapshot: too large");
  // null is left out of this list because it is accepted, as shown further down.
  for (Json bad : {Json::array(), Json("x"), Json(1), Json(true)}) {
    r = call_command(shell, "tray_set_snapshot", {{"snapshot", bad}});
    EXPECT_EQ(r.value["message"], "snapshot: object expected") << bad.dump();
  }
  // Six refusals later, the only event is still that of the first snapshot.
  EXPECT_EQ(shell.events_named("tray:snapshot").size(), 1u);
  r = call_command(shell, "tray_get_snapshot", Json::object(), "tray");
  EXPECT_EQ(r.value, sized(8192));  // the old one is kept

  r = call_command(shell, "tray_set_snapshot", {{"snapshot", {{"z", 1}, {"a", {{"y", 2}, {"b", 3}}}}}});
  ASSERT_TRUE(r.ok);
  // Keys come back in alphabetical order at both levels, not in the order written above.
  EXPECT_EQ(call_command(shell, "tray_get_snapshot", Json::object(), "tray").text, R"({"a":{"b":3,"y":2},"z":1})");
  // The two commands have opposite callers: the tray window reads and main writes, and each is
  // refused the other's command.
  EXPECT_EQ(call_command(shell, "tray_get_snapshot", Json::object(), "main").value["message"], "forbidden window");
  EXPECT_EQ(call_command(shell, "tray_set_snapshot", {{"snapshot", Json::object()}}, "tray").value["message"],
            "forbidden window");

  ASSERT_TRUE(call_command(shell, "tray_set_snapshot", {{"snapshot", nullptr}}).ok);
  EXPECT_EQ(call_command(shell, "tray_get_snapshot", Json::object(), "tray").text, "null");
  // One event for each accepted call: the 8192-byte snapshot, the nested object and null.
  EXPECT_EQ(shell.events_named("tray:snapshot").size(), 3u);
}

// A snapshot belongs to the session it was computed for: the end of the session drops it, empties
// and hides an open popover, and one that arrives once nobody is signed in is not stored.
TEST_F(TrayFixture, SnapshotGoesWithTheSession) {
  const Json balances = {{"total", 1234.5}, {"code", "USD"}};
  ASSERT_TRUE(call_command(shell, "tray_set_snapshot", {{"snapshot", balances}}).ok);
  open_tray_popover(shell);
  ASSERT_TRUE(wait_visible(true));
  // Forgets the events so far, so that the counts below start from zero.
  shell.clear_events();

  // The session has to end before the drop. In the other order, a snapshot arriving between the
  // two calls would still be accepted and would stay.
  testing::end_session(*app_state->session);
  drop_tray_snapshot(shell);
  EXPECT_EQ(call_command(shell, "tray_get_snapshot", Json::object(), "tray").text, "null");
  // There is no polling here: the window must be hidden by the time drop_tray_snapshot() returns.
  EXPECT_FALSE(shell.fake_window("tray")->is_visible().value());
  ASSERT_EQ(shell.events_named("tray:snapshot").size(), 1u);
  EXPECT_EQ(shell.events_named("tray:snapshot")[0].target, "tray");

  // The publisher's late snapshot of the old session, and its null: only the null is taken.
  auto late = call_command(shell, "tray_set_snapshot", {{"snapshot", balances}});
  EXPECT_EQ(late.text, R"({"codes":[],"kind":"bridge","message":"snapshot: no session"})");
  EXPECT_EQ(call_command(shell, "tray_get_snapshot", Json::object(), "tray").text, "null");
  // The one event is from the drop; the refused snapshot added none.
  EXPECT_EQ(shell.events_named("tray:snapshot").size(), 1u);
  // null needs no session, as it can only clear.
  EXPECT_TRUE(call_command(shell, "tray_set_snapshot", {{"snapshot", nullptr}}).ok);

  // Without a popover window the drop still clears the snapshot.
  FakeShell bare;
  auto bare_state = std::make_shared<TrayState>();
  // Stored directly, because this shell has no signed-in session and tray_set_snapshot would
  // refuse the data.
  bare_state->snapshot = balances;
  bare.state().manage(bare_state);
  drop_tray_snapshot(bare);
  EXPECT_FALSE(bare_state->snapshot);
}

}  // namespace
}  // namespace vorlo::tray
