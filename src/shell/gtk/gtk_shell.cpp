// The GTK shell: the web context and its asset scheme, the main-thread queue, exit, restart and shutdown, and the tray. Its windows are in
// windows.cpp, the page's calls and events in bridge.cpp, a crashed page's recovery in
// crash_recovery.cpp. Everything here runs on the GTK main thread, except enqueue and
// post_to_main, which any thread may call.

#include "shell/gtk/detail/gtk_shell.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <fmt/format.h>

#include "log/log.hpp"
#include "shell/gtk/automation.hpp"
#include "shell/gtk/detail/callbacks.hpp"
#include "shell/gtk/detail/tray.hpp"
#include "shell/protocol.hpp"
#include "shell/window_state.hpp"

namespace vorlo::shell::gtk::detail {

std::string page_url(std::string_view relative) {
  while (!relative.empty() && relative.front() == '/') relative.remove_prefix(1);
  return std::string(kOrigin) + "/" + std::string(relative);
}

bool is_own_page(const char* uri) {
  if (!uri) return false;
  std::string_view u(uri);
  std::string prefix = std::string(kOrigin) + "/";
  return u.substr(0, prefix.size()) == prefix;
}

namespace {

GdkPixbuf* make_window_icon() {
  static std::vector<unsigned char> pixels = config::default_window_icon();
  return gdk_pixbuf_new_from_data(pixels.data(), GDK_COLORSPACE_RGB, TRUE, 8, 32, 32, 32 * 4, nullptr, nullptr);
}

// A task on the window's thread: what it throws is logged, never let through the main loop.
template <typename Fn>
void run_logged(Fn& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    log::error(kShellTarget, "ana iş parçacığı görevi hata verdi", {{"error", e.what()}});
  } catch (...) {
    log::error(kShellTarget, "ana iş parçacığı görevi hata verdi", {{"error", "unknown"}});
  }
}

}  // namespace

GtkShell::GtkShell(config::AppConfig config)
    : config_(std::move(config)), main_thread_(std::this_thread::get_id()) {
  csp_ = csp_with_hashes(config_.csp, config_.assets.script_hashes);
  clipboard_ = std::make_unique<ClipboardService>(*this);
  dialogs_ = std::make_unique<DialogService>(*this);
  notifier_ = std::make_unique<NotifierService>(*this);
  notifier_->app_name = config_.product_name;
  opener_ = std::make_unique<UrlOpenerService>();
}

GtkShell::~GtkShell() {
  shutdown();
  single_instance.reset();
  if (context_) g_object_unref(context_);
  if (loop_) g_main_loop_unref(loop_);
}

Expected<void, std::string> GtkShell::init() {
  // Read before an update can replace the file: afterwards the link names the old, deleted one.
  std::error_code ec;
  executable_ = std::filesystem::read_symlink("/proc/self/exe", ec).string();
  // Before GTK or WebKit can make GLib read the cache folder (detail/sandbox.hpp).
  use_own_cache_folder(config_.identifier);
  g_set_prgname(config_.package_name.c_str());
  g_set_application_name(config_.product_name.c_str());
  automation = automation_requested(args);
  sandbox_probe_ = std::make_unique<PendingSandboxProbe>();
  acceleration = decide_acceleration(automation);
  if (!init_gtk_for(acceleration)) return fail(std::string("cannot open the display"));
  loop_ = g_main_loop_new(nullptr, FALSE);
  if (GdkPixbuf* icon = make_window_icon()) {
    gtk_window_set_default_icon(icon);
    g_object_unref(icon);
  }
  context_ = new_web_context_for(acceleration);
  webkit_web_context_register_uri_scheme(context_, std::string(kScheme).c_str(), &Callbacks::scheme_request_cb, this,
                                         nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
  webkit_security_manager_register_uri_scheme_as_secure(security, std::string(kScheme).c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, std::string(kScheme).c_str());
  if (automation) {
    enable_automation(context_, config_.product_name, config_.version, [this]() -> WebKitWebView* {
      WindowRecord* main = find("main");
      return main ? main->view : nullptr;
    });
  }
  if (config_.assets.count == 0) log::error(kShellTarget, "gömülü sayfa yok; web/ içinde npm run build gerekli");
  return {};
}

void GtkShell::settle_sandbox() {
  if (sandbox_) return;
  sandbox_ = sandbox_probe_->finish();
  sandbox_probe_.reset();
  // No path is added to it: the page needs nothing of this user's files.
  if (sandbox_->enabled) {
    webkit_web_context_set_sandbox_enabled(context_, TRUE);
    log::info(kShellTarget, "web süreçleri korumalı alanda çalışıyor");
  } else {
    log::warn(kShellTarget, "web süreçleri korumalı alan olmadan çalışıyor", {{"reason", sandbox_->reason}});
  }
}

Expected<void, std::string> GtkShell::create_configured_window() {
  // Logged here rather than where it is chosen: logging is installed by setup, in between.
  log::info(kShellTarget, "web görünümü donanım hızlandırması seçildi",
            {{"policy", acceleration_name(acceleration.policy)},
             {"renderer", acceleration.renderer},
             {"forced", acceleration.forced}});
  auto w = create_window(config_.main_window);
  if (!w.ok()) return fail(w.error());
  return {};
}

WindowRecord* GtkShell::find(std::string_view label) {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

bool GtkShell::enqueue(std::function<void()> fn, std::function<void()> dropped) {
  std::lock_guard lock(queue_mutex_);
  if (stopping_) return false;
  queue_.emplace_back(std::move(fn), std::move(dropped));
  if (!idle_scheduled_) {
    idle_scheduled_ = true;
    g_idle_add_full(G_PRIORITY_DEFAULT, &Callbacks::run_queue_cb, this, nullptr);
  }
  return true;
}

void GtkShell::run_queue() {
  for (;;) {
    std::function<void()> fn;
    {
      std::lock_guard lock(queue_mutex_);
      if (queue_.empty()) {
        idle_scheduled_ = false;
        return;
      }
      fn = std::move(queue_.front().first);
      queue_.pop_front();
    }
    run_logged(fn);
  }
}

void GtkShell::post_to_main(std::function<void()> fn) { enqueue(std::move(fn), [] {}); }

bool GtkShell::post_while_running(std::function<void()> fn) { return !exit_requested_ && enqueue(std::move(fn), [] {}); }

void GtkShell::exit(int code) {
  if (exit_requested_.exchange(true)) return;
  exit_code_ = code;
  if (loop_) g_main_loop_quit(loop_);
}

void GtkShell::on_exit(std::function<void()> fn) {
  std::lock_guard lock(exit_hooks_mutex_);
  exit_hooks_.push_back(std::move(fn));
}

void GtkShell::restart(std::vector<std::string> args) {
  post_to_main([this, args = std::move(args)]() mutable {
    restart_args_ = std::move(args);
    restart_requested_ = true;
    exit(0);
  });
}

void GtkShell::exec_restart() {
  std::vector<std::string> argv_text;
  argv_text.push_back(executable_);
  argv_text.insert(argv_text.end(), restart_args_.begin(), restart_args_.end());
  std::vector<char*> argv;
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The lines logged up to here (the restart's own among them) reach the file before the process
  // is replaced.
  log::flush();
  // The user's environment, as any program this one starts gets it: the new process points the
  // cache folder at its own again and sets the engine's options itself.
  char** env = environment_for_children();
  if (!executable_.empty()) ::execve(executable_.c_str(), argv.data(), env);
  g_strfreev(env);
  log::error(kShellTarget, "yeniden başlatılamadı", {{"error", executable_.empty() ? "no executable" : std::strerror(errno)}});
}

int GtkShell::run_loop() {
  if (!exit_requested_) g_main_loop_run(loop_);
  shutdown();
  return exit_code_;
}

void GtkShell::shutdown() {
  {
    std::lock_guard lock(queue_mutex_);
    if (stopping_) return;
  }
  // Queued work still runs, so calls waiting for the main thread get their answer.
  run_queue();
  for (auto& [label, record] : windows_) save_window_state(*record);
  {
    std::lock_guard lock(queue_mutex_);
    stopping_ = true;
  }
  if (crash_dialog_) gtk_widget_destroy(GTK_WIDGET(crash_dialog_));
  std::vector<GtkWidget*> widgets;
  for (auto& [label, record] : windows_) widgets.push_back(record->window);
  for (GtkWidget* w : widgets) gtk_widget_destroy(w);
  windows_.clear();
  tray_icons_.clear();
  // Work queued after the stop is dropped; those waiting on it are told.
  std::deque<std::pair<std::function<void()>, std::function<void()>>> rest;
  {
    std::lock_guard lock(queue_mutex_);
    rest.swap(queue_);
  }
  for (auto& [fn, dropped] : rest) dropped();
  single_instance.reset();  // a later launch starts afresh instead of handing over to us
  runtime_.stop();
  std::vector<std::function<void()>> hooks;
  {
    std::lock_guard lock(exit_hooks_mutex_);
    hooks.swap(exit_hooks_);
  }
  for (auto& hook : hooks) {
    run_logged(hook);
  }
  while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
}

namespace {

// The icon as the core holds it: its menu is replaced on the main thread.
class MainThreadTray final : public TrayIcon {
 public:
  MainThreadTray(GtkShell& shell, std::shared_ptr<TrayIcon> icon) : shell_(shell), icon_(std::move(icon)) {}
  Outcome<void> set_menu(const TrayMenu& menu) override {
    auto out = shell_.on_main([&] { return icon_->set_menu(menu); });
    if (!out.ok()) return fail(out.error());
    return std::move(out).value();
  }

 private:
  GtkShell& shell_;
  std::shared_ptr<TrayIcon> icon_;
};

}  // namespace

Outcome<TrayMenu> GtkShell::new_tray_menu(TrayMenu items) {
  std::set<std::string> ids;
  for (const auto& item : items) {
    if (!item.id.empty() && !ids.insert(item.id).second) return fail(fmt::format("duplicate menu item id `{}`", item.id));
  }
  return items;
}

Outcome<std::shared_ptr<TrayIcon>> GtkShell::create_tray_icon(const TrayIconOptions& options) {
  auto out = on_main([&]() -> Outcome<std::shared_ptr<TrayIcon>> {
    std::vector<unsigned char> rgba;
    if (options.default_window_icon) rgba = config::default_window_icon();
    Outcome<std::shared_ptr<TrayIcon>> icon = fail(std::string());
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (bus && status_notifier_watcher_present(bus)) {
      icon = create_status_notifier_item(bus, options, rgba);
      if (!icon.ok()) log::warn(kShellTarget, "durum simgesi kaydedilemedi; GtkStatusIcon kullanılıyor", {{"error", icon.error()}});
    }
    if (bus) g_object_unref(bus);
    if (!icon.ok()) icon = create_status_icon(options, std::move(rgba));
    if (!icon.ok()) return icon;
    tray_icons_.push_back(*icon);
    return std::shared_ptr<TrayIcon>(std::make_shared<MainThreadTray>(*this, *icon));
  });
  if (!out.ok()) return fail(out.error());
  return std::move(out).value();
}

Clipboard& GtkShell::clipboard() { return *clipboard_; }
Dialogs& GtkShell::dialogs() { return *dialogs_; }
Notifier& GtkShell::notifier() { return *notifier_; }
UrlOpener& GtkShell::url_opener() { return *opener_; }

}  // namespace vorlo::shell::gtk::detail
