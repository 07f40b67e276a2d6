// Platform services over GTK, libnotify and the desktop's URL handler.

#include <libnotify/notify.h>

#include <cstdlib>

#include "base/dynamic_library.hpp"
#include "log/log.hpp"
#include "shell/gtk/detail/acceleration.hpp"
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

// The clipboard is taken over (the text may be another program's copy of the same text) and then
// given up, so that it holds nothing rather than an empty text.
Outcome<void> ClipboardService::clear() {
  return flatten(shell_.on_main([]() -> Outcome<void> {
    gtk_clipboard_set_text(selection(), "", 0);
    gtk_clipboard_clear(selection());
    return {};
  }));
}

Outcome<std::optional<std::string>> chosen_location(GFile* file) {
  if (!file) return fail(std::string("the dialog gave no location"));
  if (char* path = g_file_get_path(file)) {
    std::string out(path);
    g_free(path);
    return std::optional<std::string>(std::move(out));
  }
  char* uri = g_file_get_uri(file);
  std::string text = std::string("not a local file: ") + (uri ? uri : "?");
  g_free(uri);
  return fail(std::move(text));
}

// Under automation, VORLO_TEST_SAVE_PATH answers the dialog without showing it (an empty value
// cancels), so that end-to-end runs can script exports. A normal run always asks the user.
Outcome<std::optional<std::string>> DialogService::save_file(const SaveDialogOptions& options) {
  if (const char* scripted = shell_.automation ? std::getenv("VORLO_TEST_SAVE_PATH") : nullptr) {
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
    Outcome<std::optional<std::string>> chosen = std::optional<std::string>{};
    if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
      // A location without a local path (a remote folder, a portal document) is a failure to
      // report, never a cancel.
      GFile* file = gtk_file_chooser_get_file(chooser);
      chosen = chosen_location(file);
      if (file) g_object_unref(file);
    }
    gtk_widget_destroy(dialog);
    return chosen;
  }));
}

namespace {

// libnotify, opened with the first notification: start-up does not load it.
#define VORLO_NOTIFY_ENTRY_POINTS(X) X(init) X(is_initted) X(notification_new) X(notification_show)

struct NotifyApi {
#define VORLO_NOTIFY_POINTER(name) decltype(&::notify_##name) name = nullptr;
  VORLO_NOTIFY_ENTRY_POINTS(VORLO_NOTIFY_POINTER)
#undef VORLO_NOTIFY_POINTER
};

// Loaded on the first call; every call answers the same. Any thread.
const Expected<NotifyApi, std::string>& libnotify() {
  static const Expected<NotifyApi, std::string> loaded =
      load_table<NotifyApi>("libnotify.so.4", [](void* lib, NotifyApi& api, std::string& missing) {
#define VORLO_NOTIFY_RESOLVE(name) resolve_symbol(lib, "notify_" #name, api.name, missing);
        VORLO_NOTIFY_ENTRY_POINTS(VORLO_NOTIFY_RESOLVE)
#undef VORLO_NOTIFY_RESOLVE
      });
  return loaded;
}

}  // namespace

// The notification is sent from the blocking pool; the caller never waits for the desktop.
Outcome<void> NotifierService::show(const std::string& title, const std::string& body) {
  const auto& loaded = libnotify();
  if (!loaded.ok()) {
    log::warn(kShellTarget, "bildirim hizmeti başlatılamadı", {{"error", loaded.error()}});
    return fail(std::string("notifications unavailable"));
  }
  const NotifyApi& lib = *loaded;
  if (!lib.is_initted() && !lib.init(app_name.c_str())) return fail(std::string("notifications unavailable"));
  boost::asio::post(shell_.runtime().blocking_pool(), [lib, title, body] {
    NotifyNotification* n = lib.notification_new(title.c_str(), body.c_str(), nullptr);
    GError* error = nullptr;
    if (!lib.notification_show(n, &error)) {
      log::warn(kShellTarget, "bildirim gösterilemedi", {{"error", error ? error->message : "unknown"}});
      if (error) g_error_free(error);
    }
    g_object_unref(n);
  });
  return {};
}

namespace {

void launcher_exited_cb(GPid pid, gint status, gpointer data) {
  std::unique_ptr<UrlOpener::Done> done(static_cast<UrlOpener::Done*>(data));
  g_spawn_close_pid(pid);
  GError* error = nullptr;
  if (!g_spawn_check_wait_status(status, &error)) {
    std::string text = error ? error->message : "xdg-open failed";
    if (error) g_error_free(error);
    (*done)(fail(std::move(text)));
    return;
  }
  (*done)(Outcome<void>{});
}

}  // namespace

// xdg-open runs directly with the URL as its one argument: no shell parses it. Nothing waits for
// it: the main loop reaps it and reports its exit status, however long it keeps running.
void UrlOpenerService::open(const std::string& url, Done done) {
  if (url.empty() || url.front() == '-') {
    done(fail(std::string("invalid URL")));
    return;
  }
  const gchar* argv[] = {"xdg-open", url.c_str(), nullptr};
  GPid pid = 0;
  GError* error = nullptr;
  char** env = environment_for_children();
  const bool started = g_spawn_async(nullptr, const_cast<gchar**>(argv), env,
                                     GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD |
                                                 G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL),
                                     nullptr, nullptr, &pid, &error);
  g_strfreev(env);
  if (!started) {
    std::string text = error ? error->message : "cannot start xdg-open";
    if (error) g_error_free(error);
    done(fail(std::move(text)));
    return;
  }
  g_child_watch_add(pid, &launcher_exited_cb, new Done(std::move(done)));
}

}  // namespace vorlo::shell::gtk::detail
