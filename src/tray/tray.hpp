#pragma once
// The tray: the status icon with its menu, the popover window it toggles, the balance snapshot
// the popover shows, and the one routine that carries out a tray action.

#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/api_error.hpp"
#include "ipc/ipc.hpp"
#include "shell/shell.hpp"

namespace vorlo::tray {

inline constexpr std::string_view kTarget = "vorlo_wallet_desktop_lib::tray";
inline constexpr std::string_view kTooltip = "Vorlo Wallet";
inline constexpr std::size_t kSnapshotMaxBytes = 8192;
inline constexpr std::string_view kPopoverLabel = "tray";

struct TrayLabels {
  std::string open = "Vorlo Wallet";
  std::string receive = "Receive";
  std::string lock = "Lock";
  std::string quit = "Quit";
  bool operator==(const TrayLabels&) const = default;
};

// Managed state, registered once before the first build_tray.
struct TrayState {
  std::mutex tray_mutex;
  std::shared_ptr<shell::TrayIcon> tray;
  TrayLabels labels;  // what the icon's menu shows, once it exists
  std::mutex snapshot_mutex;
  std::optional<shell::Json> snapshot;
  std::mutex popover;  // serialises opening and closing of the popover
  // The icon's rectangle as last seen in an icon event (click, enter, move, leave).
  std::mutex rect_mutex;
  std::optional<shell::TrayRect> icon_rect;
};

// {"open","receive","lock","quit"} as an object (unknown keys ignored, a field that `repeated`
// names refused) or an array of four texts; the error is the reader's text.
Expected<TrayLabels, std::string> labels_from_json(const shell::Json& value, std::span<const std::string> repeated = {});
shell::TrayMenu tray_menu(const TrayLabels& labels);

// Creates the icon, or relabels the menu of the existing one: the entries and their ids stay,
// so a click the desktop sends meanwhile still lands; the same labels change nothing. Main
// thread.
Result<void> build_tray(shell::Shell& shell, TrayLabels labels);
void tray_menu_event(shell::Shell& shell, const std::string& id);
void tray_item_event(shell::Shell& shell, const shell::TrayIconEvent& event);
Result<void> handle_tray_action(shell::Shell& shell, std::string_view action);

// Popover.
shell::WindowOptions popover_options(shell::Shell& shell);
void spawn_tray_popover(shell::Shell& shell);
// The toggle; on the blocking pool only.
void open_tray_popover(shell::Shell& shell);
void hide_tray_popover(shell::Shell& shell);
// Where the popover goes under the icon, in physical pixels.
std::pair<int, int> tray_centre_position(const shell::TrayRect& icon, std::pair<int, int> outer);
void emit_tray_snapshot(shell::Shell& shell);

// Whether someone is signed in whose balances the popover may show; empty: always.
using SignedIn = std::function<bool()>;

// Command bodies (after their guards). An object is stored only while `signed_in` holds, checked
// under the snapshot's mutex: "snapshot: no session" otherwise.
Result<void> tray_set_snapshot(shell::Shell& shell, const shell::Json& snapshot, const SignedIn& signed_in = {});

// The session ended: the stored snapshot goes, the popover is hidden and told. Call it once
// `signed_in` no longer holds for that session. Any thread; the window operation is carried out
// by the main thread.
void drop_tray_snapshot(shell::Shell& shell);
shell::JsonText tray_get_snapshot(shell::Shell& shell);

}  // namespace vorlo::tray
