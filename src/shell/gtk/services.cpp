// Platform services over GTK, libnotify and the desktop's URL handler.

#include <libnotify/notify.h>

#include <cstdlib>

#include "log/log.hpp"
#include "shell/gtk/detail/gtk_shell.hpp"
#include "shell/protocol.hpp"

namespace vorlo::shell::gtk::detail {
namespace {

template <class T>
Outcome<T> flatten(Outcome<Outcome<T>> o) {
  if (!o.ok()) return fail(o.error());
  return std::move(o).value();
}

GtkClipboard* selection() { return gtk_clipboard_get(GDK_SELECTION_CLIPBOARD); }

}  // namespace

Outcome<std::optional<std::string>> ClipboardService::read_text() {
  return flatten(shell_.on_main([]() -> Outcome<std::optional<std::string>> {
    gchar* text = gtk_clipboard_wait_for_text(selection());
    if (!text) return std::optional<std::string>{};
    std::string out(text);
    g_free(text);
    return std::optional<std::string>(std::move(out));
  }));
}

Outcome<void> ClipboardService::write_text(const std::string& text) {
  return flatten(shell_.on_main([&]() -> Outcome<void> {
    gtk_clipboard_set_text(selection(), text.data(), static_cast<gint>(text.size()));
    gtk_clipboard_store(selection());
    return {};
  }));
}

Outcome<void> ClipboardService::clear() {
  return flatten(shell_.on_main([]() -> Outcome<void> {
    gtk_clipboard_set_text(selection(), "", 0);
    return {};
  }));
}

// VORLO_TEST_SAVE_PATH answers the dialog without showing it (an empty value cancels), so that
// end-to-end runs can script exports.
Outcome<std::optional<std::string>> DialogService::save_file(const SaveDialogOptions& options) {
  if (const char* scripted = std::getenv("VORLO_TEST_SAVE_PATH")) {
    if (!*scripted) return std::optional<std::string>{};
    return std::optional<std::string>(std::string(scripted));
  }
  return flatten(shell_.on_main([&]() -> Outcome<std::optional<std::string>> {
    GtkWindow* parent = nullptr;
    if (WindowRecord* main = shell_.find("main")) parent = GTK_WINDOW(main->window);
    GtkWidget* dialog = gtk_file_chooser_dialog_new("Save", parent, GTK_FILE_CHOOSER_ACTION_SAVE, "_Cancel",
                                                    GTK_RESPONSE_CANCEL, "_Save", GTK_RESPONSE_ACCEPT, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (!options.default_name.empty()) gtk_file_chooser_set_current_name(chooser, options.default_name.c_str());
    for (const auto& f : options.filters) {
      GtkFileFilter* filter = gtk_file_filter_new();
      gtk_file_filter_set_name(filter, f.label.c_str());
      for (const auto& ext : f.extensions) gtk_file_filter_add_pattern(filter, ("*." + ext).c_str());
      gtk_file_chooser_add_filter(chooser, filter);  // takes the filter
    }
    std::optional<std::string> chosen;
    if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
      if (char* path = gtk_file_chooser_get_filename(chooser)) {
        chosen = path;
        g_free(path);
      }
    }
    gtk_widget_destroy(dialog);
    return chosen;
  }));
}

// The notification is sent from the blocking pool; the caller never waits for the desktop.
Outcome<void> NotifierService::show(const std::string& title, const std::string& body) {
  if (!notify_is_initted() && !notify_init(app_name.c_str())) return fail(std::string("notifications unavailable"));
  boost::asio::post(shell_.runtime().blocking_pool(), [title, body] {
    NotifyNotification* n = notify_notification_new(title.c_str(), body.c_str(), nullptr);
    GError* error = nullptr;
    if (!notify_notification_show(n, &error)) {
      log::warn(kShellTarget, "bildirim gösterilemedi", {{"error", error ? error->message : "unknown"}});
      if (error) g_error_free(error);
    }
    g_object_unref(n);
  });
  return {};
}

// xdg-open runs directly with the URL as its one argument: no shell parses it.
Outcome<void> UrlOpenerService::open(const std::string& url) {
  if (url.empty() || url.front() == '-') return fail(std::string("invalid URL"));
  const gchar* argv[] = {"xdg-open", url.c_str(), nullptr};
  gint status = 0;
  GError* error = nullptr;
  if (!g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr,
                    GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL), nullptr,
                    nullptr, nullptr, nullptr, &status, &error)) {
    std::string text = error ? error->message : "cannot start xdg-open";
    if (error) g_error_free(error);
    return fail(text);
  }
  if (!g_spawn_check_wait_status(status, &error)) {
    std::string text = error ? error->message : "xdg-open failed";
    if (error) g_error_free(error);
    return fail(text);
  }
  return {};
}

}  // namespace vorlo::shell::gtk::detail
