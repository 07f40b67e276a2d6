/*
 * Builds the tray icon and turns its events into actions: menu ids go through tray_menu_event to
 * handle_tray_action, while a left click goes through tray_item_event to a pool task that toggles
 * the popover. The functions share one TrayState, whose separate mutexes guard the icon with its
 * labels, the icon rectangle and the snapshot, so that work on one does not wait for another. The
 * popover is told of a snapshot change by an event without the data, and tray_get_snapshot hands
 * out the stored value.
 */
#include "tray/tray.hpp"

#include <boost/asio/post.hpp>

#include "log/log.hpp"

namespace vorlo::tray {
namespace {

using shell::show_main_window;

std::shared_ptr<TrayState> state_of(shell::Shell& shell) { return shell.state().get<TrayState>(); }

Result<void> bridge_error(std::string message) { return fail(ipc_error_from_message(message)); }

}  // namespace

Expected<TrayLabels, std::string> labels_from_json(const shell::Json& value, std::span<const std::string> repeated) {
  static constexpr std::string_view kNames[] = {"open", "receive", "lock", "quit"};
  TrayLabels labels;
  // Paired with kNames by position, so both lists must keep the same order or a text lands in the
  // wrong label.
  std::string* const fields[] = {&labels.open, &labels.receive, &labels.lock, &labels.quit};
  if (auto read = ipc::read_text_record(value, "TrayLabels", kNames, fields, repeated); !read.ok()) return fail(read.error());
  return labels;
}

shell::TrayMenu tray_menu(const TrayLabels& labels) {
  // The ids are what tray_menu_event compares against; an entry with an empty id matches nothing
  // there.
  return {{"open", labels.open}, {"receive", labels.receive}, {"", ""}, {"lock", labels.lock}, {"", ""}, {"quit", labels.quit}};
}

Result<void> build_tray(shell::Shell& shell, TrayLabels labels) {
  auto state = state_of(shell);
  if (!state) return bridge_error("state not managed");
  auto menu = shell.new_tray_menu(tray_menu(labels));
  if (!menu.ok()) return bridge_error("tray menu: " + menu.error());
  std::lock_guard lock(state->tray_mutex);
  if (state->tray) {
    // The menu built above is simply dropped when the labels are unchanged.
    if (labels == state->labels) return {};
    if (auto set = state->tray->set_menu(*menu); !set.ok()) return bridge_error("tray set_menu: " + set.error());
    // Recorded only after set_menu succeeded: otherwise a retry with the same labels would return
    // early and leave the old menu in place.
    state->labels = std::move(labels);
    return {};
  }
  shell::TrayIconOptions options;
  options.id = "main";
  options.tooltip = std::string(kTooltip);
  options.default_window_icon = true;
  // The left click is kept for the popover, which tray_item_event opens.
  options.menu_on_left_click = false;
  options.menu = std::move(*menu);
  // Both callbacks hold the shell by reference, so it must outlive the icon.
  options.on_menu = [&shell](const std::string& id) { tray_menu_event(shell, id); };
  options.on_event = [&shell](const shell::TrayIconEvent& e) { tray_item_event(shell, e); };
  auto icon = shell.create_tray_icon(options);
  if (!icon.ok()) return bridge_error("tray: " + icon.error());
  state->tray = std::move(*icon);
  state->labels = std::move(labels);
  return {};
}

void tray_menu_event(shell::Shell& shell, const std::string& id) {
  if (id == "quit") {
    // Handled here because handle_tray_action knows no "quit" and would answer with an error.
    shell.exit(0);
  } else if (id == "open" || id == "receive" || id == "lock") {
    (void)handle_tray_action(shell, id);
  }
}

void tray_item_event(shell::Shell& shell, const shell::TrayIconEvent& event) {
  using Kind = shell::TrayIconEvent::Kind;
  auto state = state_of(shell);
  if (state && event.kind != Kind::DoubleClick) {
    std::lock_guard lock(state->rect_mutex);
    state->icon_rect = event.rect;
  }
  // Acting on the release alone makes one click toggle once, not on both press and release.
  if (event.kind == Kind::Click && event.button == shell::TrayIconEvent::Button::Left && event.released) {
    spawn_tray_popover(shell);
  }
}

Result<void> handle_tray_action(shell::Shell& shell, std::string_view action) {
  if (action == "open") {
    hide_tray_popover(shell);
    show_main_window(shell);
  } else if (action == "receive") {
    hide_tray_popover(shell);
    show_main_window(shell);
    shell.emit("tray:navigate", shell::Json{{"to", "/receive"}});
  } else if (action == "lock") {
    hide_tray_popover(shell);
    shell.emit("tray:lock", shell::Json::object());
  } else if (action == "hide") {
    hide_tray_popover(shell);
  } else {
    return bridge_error("tray action");
  }
  return {};
}

shell::WindowOptions popover_options(shell::Shell& shell) {
  shell::WindowOptions o;
  o.label = std::string(kPopoverLabel);
  o.url = "index.html?win=tray";
  o.title = "Vorlo Wallet";
  o.width = 320;
  o.height = 460;
  o.resizable = false;
  // Created hidden so that open_tray_popover can place it before it is shown.
  o.visible = false;
  o.decorations = false;
  o.always_on_top = true;
  o.focused = true;
  o.accelerated = false;  // a small, still page
  o.init_script = "window.__VORLO_TRAY__ = true;";
  o.on_focus_changed = [&shell](bool focused) {
    if (!focused) hide_tray_popover(shell);
  };
  return o;
}

void spawn_tray_popover(shell::Shell& shell) {
  boost::asio::post(shell.runtime().blocking_pool(), [&shell] { open_tray_popover(shell); });
}

std::pair<int, int> tray_centre_position(const shell::TrayRect& icon, std::pair<int, int> outer) {
  int x = icon.x + icon.width / 2 - outer.first / 2;
  // Above the icon if it fits, else level with the icon's top. For a 320 by 460 popover and a 24
  // wide icon at (1000, 1040), x is 1000 + 12 - 160 = 852 and y is 580; with the icon at y = 0, y
  // stays 0.
  int y = icon.y - outer.second >= 0 ? icon.y - outer.second : icon.y;
  return {x, y};
}

void open_tray_popover(shell::Shell& shell) {
  auto state = state_of(shell);
  if (!state) return;
  // Held to the end, so two quick clicks run in turn and cannot both find no window and create it
  // twice.
  std::lock_guard lock(state->popover);
  auto window = shell.window(kPopoverLabel);
  if (window) {
    auto visible = window->is_visible();
    // A failed visibility query counts as hidden, and the popover is shown.
    if (visible.ok() && *visible) {
      (void)window->hide();
      return;
    }
  } else {
    auto built = shell.create_window(popover_options(shell));
    if (!built.ok()) {
      log::warn(kTarget, "tepsi popover penceresi açılamadı", {{"error", built.error()}});
      return;
    }
    window = std::move(*built);
  }
  std::optional<shell::TrayRect> rect;
  {
    // Copied out under a short lock, so icon events need not wait for the window calls below.
    std::lock_guard rect_lock(state->rect_mutex);
    rect = state->icon_rect;
  }
  // Without a known rectangle or size the popover is still shown, just not moved.
  if (rect) {
    if (auto outer = window->outer_size(); outer.ok()) {
      auto [x, y] = tray_centre_position(*rect, *outer);
      (void)window->set_position(x, y);
    }
  }
  (void)window->show();
  (void)window->set_focus();
}

void hide_tray_popover(shell::Shell& shell) {
  if (auto window = shell.window(kPopoverLabel)) (void)window->hide();
}

void emit_tray_snapshot(shell::Shell& shell) { shell.emit_to(kPopoverLabel, "tray:snapshot", shell::JsonText()); }

Result<void> tray_set_snapshot(shell::Shell& shell, const shell::Json& snapshot, const SignedIn& signed_in) {
  auto state = state_of(shell);
  if (!state) return bridge_error("state not managed");
  if (snapshot.is_object()) {
    std::string compact = shell::JsonText(snapshot).text;
    // Measured on the serialised text, before the lock is taken: 8192 bytes pass, 8193 are
    // refused.
    if (compact.size() > kSnapshotMaxBytes) return bridge_error("snapshot: too large");
    {
      // A snapshot that arrives after its session ended is not stored: drop_tray_snapshot runs
      // under the same mutex once the session is over.
      std::lock_guard lock(state->snapshot_mutex);
      // Runs with snapshot_mutex held, so the callback must not call anything here that takes that
      // mutex, or it deadlocks. An empty callback skips the check.
      if (signed_in && !signed_in()) return bridge_error("snapshot: no session");
      state->snapshot = snapshot;
    }
  } else if (snapshot.is_null()) {
    std::lock_guard lock(state->snapshot_mutex);
    state->snapshot.reset();
  } else {
    return bridge_error("snapshot: object expected");
  }
  // Reached only after a change was accepted; refused input returns earlier and sends no event.
  emit_tray_snapshot(shell);
  return {};
}

void drop_tray_snapshot(shell::Shell& shell) {
  auto state = state_of(shell);
  if (!state) return;
  {
    // Released before the hide and the event, so neither runs under the mutex.
    std::lock_guard lock(state->snapshot_mutex);
    state->snapshot.reset();
  }
  hide_tray_popover(shell);
  emit_tray_snapshot(shell);
}

shell::JsonText tray_get_snapshot(shell::Shell& shell) {
  auto state = state_of(shell);
  if (!state) return {};
  std::optional<shell::Json> copy;
  {
    std::lock_guard lock(state->snapshot_mutex);
    // Only the copy is made under the lock; turning it into text happens afterwards.
    copy = state->snapshot;
  }
  return copy ? shell::JsonText(*copy) : shell::JsonText();
}

}  // namespace vorlo::tray
