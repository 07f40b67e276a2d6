#pragma once
// The status icon on Linux: a StatusNotifierItem on the session bus with its menu exported over
// the dbusmenu protocol, or a GtkStatusIcon where no StatusNotifierWatcher runs. Main thread.

#include <gio/gio.h>

#include <memory>
#include <vector>

#include "shell/shell.hpp"

namespace vorlo::shell::gtk::detail {

inline constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
inline constexpr const char* kItemPath = "/StatusNotifierItem";
inline constexpr const char* kMenuPath = "/MenuBar";

// Whether `name` has an owner on `bus`; false when there is no bus or it does not answer.
bool bus_name_has_owner(GDBusConnection* bus, const char* name);
// Whether a StatusNotifierWatcher owns its name on `bus`.
bool status_notifier_watcher_present(GDBusConnection* bus);

// The item on `bus`, registered with the watcher. `rgba` is a 32 x 32 RGBA image, or empty.
Outcome<std::shared_ptr<TrayIcon>> create_status_notifier_item(GDBusConnection* bus, const TrayIconOptions& options,
                                                               std::vector<unsigned char> rgba);
// The X11 stand-in; needs GTK.
Outcome<std::shared_ptr<TrayIcon>> create_status_icon(const TrayIconOptions& options, std::vector<unsigned char> rgba);

// A menu label for dbusmenu and GTK: underscores are literal, not mnemonics.
std::string literal_label(const std::string& text);

}  // namespace vorlo::shell::gtk::detail
