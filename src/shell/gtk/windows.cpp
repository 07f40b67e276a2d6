// The windows of the GTK shell: building one from its options (its web view, its signals, the
// page's script handler), the handle the core holds, a window's end, and the window state kept
// across runs. Runs on the GTK main thread; the handle's operations may be called from any thread
// and run on the main one.

#include "shell/gtk/detail/gtk_shell.hpp"

#include <cstring>
#include <filesystem>

#include <fmt/format.h>

#include "log/log.hpp"
#include "shell/gtk/detail/callbacks.hpp"
#include "shell/protocol.hpp"
#include "shell/window_state.hpp"

namespace vorlo::shell::gtk {
// Declared extern because a const at namespace scope is otherwise local to its own source file;
// build_window injects both texts into each page.
extern const std::string_view k_ipc_bridge;
extern const std::string_view k_link_opener;
}  // namespace vorlo::shell::gtk

namespace vorlo::shell::gtk::detail {
namespace {

// Used twice in build_window, to register the handler and as the detail of the signal name. If the
// two differed, messages from the page would never reach message_cb.
constexpr const char* kHandlerName = "vorloIpc";

// A window as the core holds it: operations find the live record on the main thread.
class WindowHandle final : public Window {
 public:
  WindowHandle(GtkShell& shell, std::string label, std::uint64_t generation)
      : shell_(shell), label_(std::move(label)), generation_(generation) {}
  std::string label() const override { return label_; }
  Outcome<void> show() override {
    return with([](WindowRecord& r) {
      gtk_widget_show_all(r.window);
    });
  }
  Outcome<void> hide() override {
    return with([](WindowRecord& r) { gtk_widget_hide(r.window); });
  }
  Outcome<void> set_focus() override {
    return with([](WindowRecord& r) { gtk_window_present(GTK_WINDOW(r.window)); });
  }
  Outcome<void> unminimize() override {
    return with([](WindowRecord& r) { gtk_window_deiconify(GTK_WINDOW(r.window)); });
  }
  Outcome<void> close() override {
    // Goes through the delete-event signal as a click on the close button does, so delete_cb has
    // its say. destroy() below skips that step.
    return with([](WindowRecord& r) { gtk_window_close(GTK_WINDOW(r.window)); });
  }
  // Saves first, because size, place and visibility can only be read from a living widget. The
  // destroy signal runs inside gtk_widget_destroy, and on_destroyed erases the record, so nothing
  // may touch r after that call.
  Outcome<void> destroy() override {
    auto& shell = shell_;
    return with([&shell](WindowRecord& r) {
      shell.save_window_state(r);
      gtk_widget_destroy(r.window);
    });
  }
  Outcome<bool> is_visible() override {
    return with_value<bool>([](WindowRecord& r) { return gtk_widget_get_visible(r.window) == TRUE; });
  }
  Outcome<std::pair<int, int>> outer_size() override {
    return with_value<std::pair<int, int>>([](WindowRecord& r) {
      int w = 0, h = 0;
      GdkWindow* gdk = gtk_widget_get_window(r.window);
      // Frame extents include the window manager's decorations but need a realized GdkWindow.
      // Before that, the fallback gives the size GTK holds for the window, without decorations.
      if (gdk && gtk_widget_get_realized(r.window)) {
        GdkRectangle frame;
        gdk_window_get_frame_extents(gdk, &frame);
        return std::pair<int, int>{frame.width, frame.height};
      }
      gtk_window_get_size(GTK_WINDOW(r.window), &w, &h);
      return std::pair<int, int>{w, h};
    });
  }
  Outcome<void> set_position(int x, int y) override {
    return with([x, y](WindowRecord& r) { gtk_window_move(GTK_WINDOW(r.window), x, y); });
  }

 private:
  // Runs f on the live record, on the main thread. Two failures are folded into one result: the
  // outer one when on_main could not run the call, the inner one when the window is gone. The
  // lambda captures by reference, so it relies on on_main returning only after it has run.
  template <class F>
  Outcome<void> with(F f) {
    auto out = shell_.on_main([&]() -> Outcome<void> {
      WindowRecord* r = shell_.find(label_);
      // The label alone is not enough, as it can be used again. A handle made for "popup" with
      // generation 3 must not act on a later "popup" with generation 5; it gets "window not
      // found", as it does once closing is set.
      if (!r || r->generation != generation_ || r->closing) return fail(std::string("window not found"));
      f(*r);
      return {};
    });
    if (!out.ok()) return fail(out.error());
    return std::move(out).value();
  }
  // The same lookup and checks as with(), for operations that return a value.
  template <class T, class F>
  Outcome<T> with_value(F f) {
    auto out = shell_.on_main([&]() -> Outcome<T> {
      WindowRecord* r = shell_.find(label_);
      if (!r || r->generation != generation_ || r->closing) return fail(std::string("window not found"));
      return f(*r);
    });
    if (!out.ok()) return fail(out.error());
    return std::move(out).value();
  }
  // A plain reference: the shell has to outlive each handle given out.
  GtkShell& shell_;
  std::string label_;
  std::uint64_t generation_;
};

// GLib calls this when a signal connection goes away. Every connection made through build_window's
// connect has a key of its own, so each key is deleted once.
void free_key(gpointer data, GClosure*) { delete static_cast<WindowKey*>(data); }

}  // namespace

// Drops the record of a window that has ended. A late call for an older window finds another
// generation under the label and leaves the newer record alone. The label is read again after the
// erase, so it must not refer to the string inside the record.
void GtkShell::on_destroyed(const std::string& label, std::uint64_t generation) {
  auto it = windows_.find(label);
  if (it == windows_.end() || it->second->generation != generation) return;
  // Erased before the test below, so that windows_.empty() no longer counts this window.
  windows_.erase(it);
  bool stopping;
  {
    std::lock_guard lock(queue_mutex_);
    stopping = stopping_;
  }
  // Closing the main window ends the application, the popover and the compact window with it: a
  // hidden popover left running alone would keep a process that no launch and no window can
  // bring back to the wallet.
  if (!stopping && (label == config_.main_window.label || windows_.empty())) exit(0);
}

// Returns null for an unknown or closing window, and also when the main thread could not be asked.
// The handle keeps only label and generation, so the window may end at any time after this; its
// operations then fail.
std::shared_ptr<Window> GtkShell::window(std::string_view label) {
  auto generation = on_main([&]() -> std::uint64_t {
    WindowRecord* r = find(label);
    // 0 stands for "no such window", so next_generation_ must never hand out 0.
    return r && !r->closing ? r->generation : 0;
  });
  if (!generation.ok() || generation.value() == 0) return nullptr;
  return std::make_shared<WindowHandle>(*this, std::string(label), generation.value());
}

Outcome<std::shared_ptr<Window>> GtkShell::create_window(const WindowOptions& options) {
  auto out = on_main([&] { return build_window(options); });
  if (!out.ok()) return fail(out.error());
  return std::move(out).value();
}

// Has to run on the main thread; create_window sees to that. The order matters: scripts and
// signals are set up before the view loads, and the record is in windows_ before anything is
// loaded or shown.
Outcome<std::shared_ptr<Window>> GtkShell::build_window(const WindowOptions& requested) {
  if (requested.label.empty()) return fail(std::string("a window needs a label"));
  // A closing window still counts, since its record stays until on_destroyed erases it. Its label
  // is free again only after that.
  if (find(requested.label)) return fail(fmt::format("a window with label `{}` already exists", requested.label));
  WindowOptions options = requested;
  // WebKit takes the sandbox setting only before its first web process, which this view starts.
  settle_sandbox();

  auto record = std::make_unique<WindowRecord>();
  record->label = options.label;
  record->generation = next_generation_++;
  // Works on the local copy of the options, before they are stored in the record and used to size
  // the window, so both see the restored values.
  restore_window_state(*record, options);
  record->options = options;

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  auto add_script = [content](const std::string& source) {
    // Top frame only: embedded frames get neither the label nor the bridge. Document start means
    // the scripts run before the page's own.
    WebKitUserScript* s = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                 WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, s);
    webkit_user_script_unref(s);
  };
  // Written as JSON so that quotes in a label cannot break the script: the label main gives
  // window.__VORLO_WINDOW_LABEL__ = "main";
  add_script("window.__VORLO_WINDOW_LABEL__ = " + JsonText(Json(options.label)).text + ";");
  add_script(std::string(k_ipc_bridge));
  if (link_opener) add_script(std::string(k_link_opener));
  if (!options.init_script.empty()) add_script(options.init_script);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kHandlerName, nullptr);

  // Carries label and generation instead of a pointer to the record, which a late signal could
  // outlive. It reads `record`, so neither this nor connect may be used once the record has been
  // moved into windows_ below.
  auto key = [&] { return new WindowKey{this, record->label, record->generation}; };
  auto connect = [&](gpointer instance, const char* signal, GCallback cb) {
    g_signal_connect_data(instance, signal, cb, key(), &free_key, GConnectFlags(0));
  };
  connect(content, (std::string("script-message-with-reply-received::") + kHandlerName).c_str(),
          G_CALLBACK(&Callbacks::message_cb));

  // Settings of its own for each view, made before it: a related view would otherwise share them.
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  if (!options.accelerated || acceleration.policy == Acceleration::Off)
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  // Later windows share the main window's web process: each process of its own would cost
  // well over 100 MB for pages of the same origin. (A related view takes its web context from the
  // main one, which is ours.)
  WindowRecord* main = options.label == "main" ? nullptr : find("main");
  // The property list is variadic: the cast gives g_object_new the gboolean it expects, and the
  // closing nullptr ends the list.
  auto* view = WEBKIT_WEB_VIEW(
      main && !main->closing
          ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", main->view, "settings", settings, "user-content-manager",
                         content, "is-controlled-by-automation", gboolean(automation), nullptr)
          : g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "settings", settings, "user-content-manager",
                         content, "is-controlled-by-automation", gboolean(automation), nullptr));
  // The view holds its own references to both objects from here on. The record's content pointer
  // is therefore borrowed and valid only as long as the view lives.
  g_object_unref(content);
  g_object_unref(settings);
  connect(view, "load-changed", G_CALLBACK(&Callbacks::load_changed_cb));
  connect(view, "web-process-terminated", G_CALLBACK(&Callbacks::web_process_terminated_cb));
  g_signal_connect(view, "decide-policy", G_CALLBACK(&Callbacks::decide_policy_cb), nullptr);
  g_signal_connect(view, "create", G_CALLBACK(&Callbacks::create_cb), nullptr);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* win = GTK_WINDOW(window);
  gtk_window_set_title(win, options.title.c_str());
  gtk_window_set_default_size(win, options.width, options.height);
  gtk_window_set_resizable(win, options.resizable);
  gtk_window_set_decorated(win, options.decorations);
  gtk_window_set_keep_above(win, options.always_on_top);
  gtk_window_set_skip_taskbar_hint(win, options.skip_taskbar);
  gtk_window_set_skip_pager_hint(win, options.skip_taskbar);
  gtk_window_set_accept_focus(win, TRUE);
  gtk_window_set_focus_on_map(win, options.focused);
  // Set on the view, not the window, so the minimum applies to the page area and excludes the
  // decorations.
  if (options.min_size) gtk_widget_set_size_request(GTK_WIDGET(view), options.min_size->first, options.min_size->second);
  if (options.centered) gtk_window_set_position(win, GTK_WIN_POS_CENTER);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  connect(window, "focus-in-event", G_CALLBACK(&Callbacks::focus_in_cb));
  connect(window, "focus-out-event", G_CALLBACK(&Callbacks::focus_out_cb));
  connect(window, "window-state-event", G_CALLBACK(&Callbacks::window_state_cb));
  connect(window, "delete-event", G_CALLBACK(&Callbacks::delete_cb));
  connect(window, "destroy", G_CALLBACK(&Callbacks::destroy_cb));

  record->window = window;
  record->view = view;
  record->content = content;
  // Taken before the move: the map receives the pointer while the record stays at its address, so
  // r remains valid when `record` is empty.
  WindowRecord& r = *record;
  windows_.emplace(options.label, std::move(record));

  // Restored placement after the defaults above.
  {
    const WindowPlacement placement = window_placement(window_states, options.label);
    if (placement.position) gtk_window_move(win, placement.position->first, placement.position->second);
    if (placement.maximized) gtk_window_maximize(win);
    if (placement.fullscreen) gtk_window_fullscreen(win);
  }

  webkit_web_view_load_uri(view, page_url(options.url).c_str());
  // Shown even when the window stays hidden, because showing a window with gtk_widget_show does
  // not show its child.
  gtk_widget_show(GTK_WIDGET(view));
  if (r.options.visible) {
    gtk_widget_show(window);
    if (options.focused) gtk_window_present(win);
  }
  return std::shared_ptr<Window>(std::make_shared<WindowHandle>(*this, r.label, r.generation));
}

void GtkShell::restore_window_state(WindowRecord&, WindowOptions& options) {
  if (!window_state_file) return;
  restore_window_options(window_states, options);
}

// Must run while the widget still exists. Updates only this window's entry, then writes the states
// of all windows.
void GtkShell::save_window_state(WindowRecord& r) {
  if (!window_state_file || !r.window) return;
  GtkWindow* win = GTK_WINDOW(r.window);
  int w = 0, h = 0, x = 0, y = 0;
  gtk_window_get_size(win, &w, &h);
  gtk_window_get_position(win, &x, &y);
  Json s = Json::object();
  bool maximized = gtk_window_is_maximized(win);
  // Say a window was saved at 800x600 and is then maximised to 1920x1080: the entry keeps 800x600
  // and its old place, and only the flags below are renewed. With no earlier entry, the current
  // size is all there is to store.
  if (auto old = window_states.find(r.label); (maximized || r.fullscreen) && old != window_states.end() && old->is_object()) {
    s = *old;  // keep the normal size and place behind a maximised or full-screen window
  } else {
    s["width"] = w;
    s["height"] = h;
    s["x"] = x;
    s["y"] = y;
  }
  s["maximized"] = maximized;
  s["fullscreen"] = r.fullscreen;
  s["visible"] = gtk_widget_get_visible(r.window) == TRUE;
  s["decorated"] = gtk_window_get_decorated(win) == TRUE;
  window_states[r.label] = s;
  write_window_states();
}

// A failed write is only logged; the states stay in memory and go out with the next save.
void GtkShell::write_window_states() {
  if (!window_state_file) return;
  std::error_code ec;
  // The error code is not checked here: without the folder, the write below fails and is logged.
  std::filesystem::create_directories(window_state_file->parent_path(), ec);
  std::string text = JsonText(window_states).text;
  // In the same folder as the target, so that the rename replaces the file in one step and an
  // interrupted write leaves the old state whole.
  auto tmp = window_state_file->string() + ".tmp";
  GError* error = nullptr;
  // Only g_file_set_contents fills `error`. If it succeeds and the rename fails, `error` is still
  // null and the log says "rename".
  if (!g_file_set_contents(tmp.c_str(), text.data(), static_cast<gssize>(text.size()), &error) ||
      std::rename(tmp.c_str(), window_state_file->c_str()) != 0) {
    log::warn(kShellTarget, "pencere durumu kaydedilemedi", {{"error", error ? error->message : "rename"}});
    if (error) g_error_free(error);
  }
}


}  // namespace vorlo::shell::gtk::detail
