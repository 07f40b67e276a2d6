// The GTK shell: web context and asset scheme, windows, the command bridge and events.

#include "shell/gtk/detail/gtk_shell.hpp"

#include <libsoup/soup.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <fmt/format.h>

#include "base/json_depth.hpp"
#include "base/json_read.hpp"
#include "log/log.hpp"
#include "shell/call_message.hpp"
#include "shell/gtk/automation.hpp"
#include "shell/gtk/detail/tray.hpp"
#include "shell/protocol.hpp"
#include "shell/window_state.hpp"

extern "C" {
}

namespace vorlo::shell::gtk {
extern const std::string_view k_ipc_bridge;
extern const std::string_view k_link_opener;
}  // namespace vorlo::shell::gtk

namespace vorlo::shell::gtk::detail {
namespace {

constexpr const char* kHandlerName = "vorloIpc";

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

std::string shell_text_error(std::string_view text) { return JsonText(Json(std::string(text))).text; }

// The shell's argument texts, in the same form as the core's argument reader.
std::string invalid_arg(std::string_view command, std::string_view key, std::string_view message) {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command, message);
}

bool valid_event_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
              c == ':' || c == '_';
    if (!ok) return false;
  }
  return true;
}

GdkPixbuf* make_window_icon() {
  static std::vector<unsigned char> pixels = config::default_window_icon();
  return gdk_pixbuf_new_from_data(pixels.data(), GDK_COLORSPACE_RGB, TRUE, 8, 32, 32, 32 * 4, nullptr, nullptr);
}

// The page's answer channel: one reply, given exactly once on the main thread.
class ReplyResolver final : public Resolver {
 public:
  ReplyResolver(GtkShell& shell, WebKitScriptMessageReply* reply, JSCContext* context)
      : shell_(shell), reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}
  ~ReplyResolver() override {
    if (!done_.load()) settle(false, shell_text_error("the command ended without an answer"));
  }
  void resolve(JsonText value) override { settle(true, std::move(value.text)); }
  void reject(JsonText error) override { settle(false, std::move(error.text)); }

 private:
  void settle(bool ok, std::string value) {
    if (done_.exchange(true)) return;
    std::string envelope = std::string(ok ? R"({"ok":true,"value":)" : R"({"ok":false,"error":)") + value + "}";
    auto* reply = reply_;
    auto* context = context_;
    shell_.post_to_main([reply, context, envelope = std::move(envelope)] {
      JSCValue* v = jsc_value_new_string(context, envelope.c_str());
      webkit_script_message_reply_return_value(reply, v);
      g_object_unref(v);
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    });
  }
  GtkShell& shell_;
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
  std::atomic<bool> done_{false};
};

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
    return with([](WindowRecord& r) { gtk_window_close(GTK_WINDOW(r.window)); });
  }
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
  template <class F>
  Outcome<void> with(F f) {
    auto out = shell_.on_main([&]() -> Outcome<void> {
      WindowRecord* r = shell_.find(label_);
      if (!r || r->generation != generation_ || r->closing) return fail(std::string("window not found"));
      f(*r);
      return {};
    });
    if (!out.ok()) return fail(out.error());
    return std::move(out).value();
  }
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
  GtkShell& shell_;
  std::string label_;
  std::uint64_t generation_;
};

// User data of a window's signal handlers: the label and generation, never a raw record.
struct WindowKey {
  GtkShell* shell;
  std::string label;
  std::uint64_t generation;
};

void free_key(gpointer data, GClosure*) { delete static_cast<WindowKey*>(data); }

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

// C trampolines of the GTK and WebKit signals.
struct Callbacks {
  static WindowRecord* record(gpointer data) {
    auto* key = static_cast<WindowKey*>(data);
    WindowRecord* r = key->shell->find(key->label);
    return r && r->generation == key->generation ? r : nullptr;
  }

  static void scheme_request_cb(WebKitURISchemeRequest* request, gpointer data) {
    auto* shell = static_cast<GtkShell*>(data);
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    std::optional<AssetAnswer> answer;
    if (is_own_page(uri) || (uri && std::string_view(uri) == kOrigin)) {
      const char* path = webkit_uri_scheme_request_get_path(request);
      answer = serve_asset(shell->config().assets, shell->csp_, path ? path : "/");
    }
    if (!answer) {
      GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "asset not found");
      webkit_uri_scheme_request_finish_error(request, error);
      g_error_free(error);
      return;
    }
    auto size = static_cast<gint64>(answer->body.size());
    GBytes* bytes = g_bytes_new(answer->body.data(), answer->body.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    g_bytes_unref(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
    g_object_unref(stream);
    webkit_uri_scheme_response_set_status(response, 200, "OK");
    webkit_uri_scheme_response_set_content_type(response, answer->content_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", answer->content_type.c_str());
    for (const auto& [name, value] : answer->headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
  }

  static gboolean message_cb(WebKitUserContentManager* content, JSCValue* message, WebKitScriptMessageReply* reply,
                             gpointer data) {
    WindowRecord* r = record(data);
    auto* shell = static_cast<WindowKey*>(data)->shell;
    if (!r || r->content != content || !jsc_value_is_string(message)) {
      webkit_script_message_reply_return_error_message(reply, "invalid call");
      return TRUE;
    }
    char* text = jsc_value_to_string(message);
    std::string body = text ? text : "";
    g_free(text);
    shell->on_call(*r, body, reply, jsc_value_get_context(message));
    return TRUE;
  }

  static void load_changed_cb(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    WindowRecord* r = record(data);
    if (!r) return;
    auto* shell = static_cast<WindowKey*>(data)->shell;
    if (event == WEBKIT_LOAD_COMMITTED) r->listeners.clear();  // a new document: its listeners start over
    if (!shell->page_load) return;
    std::string label = r->label;
    if (event == WEBKIT_LOAD_STARTED) shell->page_load(*shell, label, PageLoad::Started);
    if (event == WEBKIT_LOAD_FINISHED) shell->page_load(*shell, label, PageLoad::Finished);
  }

  static gboolean decide_policy_cb(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (is_own_page(uri)) return FALSE;
    // Pages may only show the embedded assets; the URL itself is not logged.
    log::warn(kShellTarget, "uygulama dışı gezinme engellendi", {{"url", "[redacted]"}});
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }

  static GtkWidget* create_cb(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

  static gboolean focus_in_cb(GtkWidget*, GdkEvent*, gpointer data) {
    if (WindowRecord* r = record(data); r && r->options.on_focus_changed) r->options.on_focus_changed(true);
    return FALSE;
  }
  static gboolean focus_out_cb(GtkWidget*, GdkEvent*, gpointer data) {
    if (WindowRecord* r = record(data); r && r->options.on_focus_changed) r->options.on_focus_changed(false);
    return FALSE;
  }
  static gboolean window_state_cb(GtkWidget*, GdkEventWindowState* event, gpointer data) {
    if (WindowRecord* r = record(data)) r->fullscreen = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    return FALSE;
  }
  static gboolean delete_cb(GtkWidget*, GdkEvent*, gpointer data) {
    if (WindowRecord* r = record(data)) static_cast<WindowKey*>(data)->shell->save_window_state(*r);
    return FALSE;  // go on: the window is destroyed
  }
  static void web_process_terminated_cb(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
    if (WindowRecord* r = record(data)) static_cast<WindowKey*>(data)->shell->on_web_process_terminated(*r, reason);
  }
  static gboolean recover_cb(gpointer data) {
    static_cast<GtkShell*>(data)->recover_pages();
    return G_SOURCE_REMOVE;
  }
  static void crash_answer_cb(GtkDialog*, gint response, gpointer data) {
    static_cast<GtkShell*>(data)->on_crash_answer(response);
  }
  static void crash_dialog_destroyed_cb(GtkWidget*, gpointer data) { static_cast<GtkShell*>(data)->crash_dialog_ = nullptr; }
  static void destroy_cb(GtkWidget*, gpointer data) {
    auto* key = static_cast<WindowKey*>(data);
    key->shell->on_destroyed(key->label, key->generation);
  }
  static gboolean run_queue_cb(gpointer data) {
    static_cast<GtkShell*>(data)->run_queue();
    return G_SOURCE_REMOVE;
  }
};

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
  if (!executable_.empty()) ::execv(executable_.c_str(), argv.data());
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

constexpr int kTryAgain = 1;
constexpr int kQuit = 2;

std::string_view termination_reason(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
      return "crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return "exceeded_memory_limit";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
      return "terminated_by_api";
  }
  return "unknown";
}

}  // namespace

void GtkShell::on_web_process_terminated(WindowRecord& record, WebKitWebProcessTerminationReason reason) {
  {
    std::lock_guard lock(queue_mutex_);
    if (stopping_) return;  // the views end with the application
  }
  log::error(kShellTarget, "web süreci sonlandı", {{"label", record.label}, {"reason", termination_reason(reason)}});
  record.crashed = true;
  record.listeners.clear();  // the page that listened is gone
  // Every window sharing the process hears of the same crash at once; one recovery answers it.
  if (!recovery_scheduled_) {
    recovery_scheduled_ = true;
    g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, &Callbacks::recover_cb, this, nullptr);
  }
}

void GtkShell::recover_pages() {
  recovery_scheduled_ = false;
  if (crash_dialog_) return;  // the user's answer reloads them
  if (crashes_.note(CrashWindow::Clock::now())) {
    reload_crashed_pages();
  } else {
    log::error(kShellTarget, "web süreci art arda çöktü; sayfalar yeniden yüklenmiyor");
    ask_after_crashes();
  }
}

// Each page starts afresh from its entry: the main page boots into the session the core holds,
// the popover reads the snapshot again and the compact window gets its arguments from its script.
void GtkShell::reload_crashed_pages() {
  for (auto& [label, r] : windows_) {
    if (!r->crashed || r->closing) continue;
    r->crashed = false;
    webkit_web_view_load_uri(r->view, page_url(r->options.url).c_str());
  }
}

// The application's own texts, in English: the page that holds the user's language is the one
// that keeps crashing.
void GtkShell::ask_after_crashes() {
  WindowRecord* main = find(config_.main_window.label);
  GtkWidget* dialog = gtk_message_dialog_new(main ? GTK_WINDOW(main->window) : nullptr, GTK_DIALOG_DESTROY_WITH_PARENT,
                                             GTK_MESSAGE_ERROR, GTK_BUTTONS_NONE, "%s",
                                             "Vorlo Wallet stopped working several times in a row.");
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s",
                                           "Your wallet is safe. Try again to reload it, or quit the application.");
  gtk_window_set_title(GTK_WINDOW(dialog), config_.product_name.c_str());
  gtk_dialog_add_buttons(GTK_DIALOG(dialog), "Quit", kQuit, "Try again", kTryAgain, nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), kTryAgain);
  g_signal_connect(dialog, "response", G_CALLBACK(&Callbacks::crash_answer_cb), this);
  g_signal_connect(dialog, "destroy", G_CALLBACK(&Callbacks::crash_dialog_destroyed_cb), this);
  crash_dialog_ = GTK_DIALOG(dialog);
  gtk_widget_show_all(dialog);
  gtk_window_present(GTK_WINDOW(dialog));
}

void GtkShell::on_crash_answer(int response) {
  if (!crash_dialog_) return;
  GtkWidget* dialog = GTK_WIDGET(crash_dialog_);
  crash_dialog_ = nullptr;
  gtk_widget_destroy(dialog);
  if (response == kQuit) {
    exit(0);
    return;
  }
  // "Try again", or the dialog closed without an answer: the pages come back either way, so no
  // window is left blank with nothing to bring it back.
  crashes_.reset();
  reload_crashed_pages();
}

void GtkShell::on_destroyed(const std::string& label, std::uint64_t generation) {
  auto it = windows_.find(label);
  if (it == windows_.end() || it->second->generation != generation) return;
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

std::shared_ptr<Window> GtkShell::window(std::string_view label) {
  auto generation = on_main([&]() -> std::uint64_t {
    WindowRecord* r = find(label);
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

Outcome<std::shared_ptr<Window>> GtkShell::build_window(const WindowOptions& requested) {
  if (requested.label.empty()) return fail(std::string("a window needs a label"));
  if (find(requested.label)) return fail(fmt::format("a window with label `{}` already exists", requested.label));
  WindowOptions options = requested;
  // WebKit takes the sandbox setting only before its first web process, which this view starts.
  settle_sandbox();

  auto record = std::make_unique<WindowRecord>();
  record->label = options.label;
  record->generation = next_generation_++;
  restore_window_state(*record, options);
  record->options = options;

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  auto add_script = [content](const std::string& source) {
    WebKitUserScript* s = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                 WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, s);
    webkit_user_script_unref(s);
  };
  add_script("window.__VORLO_WINDOW_LABEL__ = " + JsonText(Json(options.label)).text + ";");
  add_script(std::string(k_ipc_bridge));
  if (link_opener) add_script(std::string(k_link_opener));
  if (!options.init_script.empty()) add_script(options.init_script);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kHandlerName, nullptr);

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
  auto* view = WEBKIT_WEB_VIEW(
      main && !main->closing
          ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", main->view, "settings", settings, "user-content-manager",
                         content, "is-controlled-by-automation", gboolean(automation), nullptr)
          : g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "settings", settings, "user-content-manager",
                         content, "is-controlled-by-automation", gboolean(automation), nullptr));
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

void GtkShell::save_window_state(WindowRecord& r) {
  if (!window_state_file || !r.window) return;
  GtkWindow* win = GTK_WINDOW(r.window);
  int w = 0, h = 0, x = 0, y = 0;
  gtk_window_get_size(win, &w, &h);
  gtk_window_get_position(win, &x, &y);
  Json s = Json::object();
  bool maximized = gtk_window_is_maximized(win);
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

void GtkShell::write_window_states() {
  if (!window_state_file) return;
  std::error_code ec;
  std::filesystem::create_directories(window_state_file->parent_path(), ec);
  std::string text = JsonText(window_states).text;
  auto tmp = window_state_file->string() + ".tmp";
  GError* error = nullptr;
  if (!g_file_set_contents(tmp.c_str(), text.data(), static_cast<gssize>(text.size()), &error) ||
      std::rename(tmp.c_str(), window_state_file->c_str()) != 0) {
    log::warn(kShellTarget, "pencere durumu kaydedilemedi", {{"error", error ? error->message : "rename"}});
    if (error) g_error_free(error);
  }
}

namespace {

// The payload goes into page script as a literal, so it must be JSON and nothing else.
std::string checked_payload(const JsonText& payload, std::string_view event) {
  OrderedJson value = json_within_depth(payload.text)
                          ? read_json<OrderedJson>(payload.text)  // keeps the members' order
                          : OrderedJson(OrderedJson::value_t::discarded);
  if (value.is_discarded()) {
    log::error(kShellTarget, "olay yükü JSON değil; null gönderiliyor", {{"event", event}});
    return "null";
  }
  return JsonText(value).text;
}

}  // namespace

void GtkShell::emit(std::string_view event, const JsonText& payload) {
  post_to_main([this, event = std::string(event), text = checked_payload(payload, event)] {
    deliver(std::nullopt, event, text);
  });
}

void GtkShell::emit_to(std::string_view label, std::string_view event, const JsonText& payload) {
  post_to_main([this, label = std::string(label), event = std::string(event), text = checked_payload(payload, event)] {
    deliver(label, event, text);
  });
}

void GtkShell::deliver(std::optional<std::string> label, const std::string& event, const std::string& payload) {
  for (auto& [l, r] : windows_) {
    if (label && l != *label) continue;
    auto it = r->listeners.find(event);
    if (it == r->listeners.end()) continue;
    for (const Listener& listener : it->second) {
      std::string script = fmt::format(
          "window.__VORLO_IPC_DELIVER__&&window.__VORLO_IPC_DELIVER__({},{{\"event\":{},\"id\":{},\"payload\":{}}})",
          listener.handler, JsonText(Json(event)).text, listener.id, payload);
      webkit_web_view_evaluate_javascript(r->view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                          nullptr, nullptr, nullptr, nullptr);
    }
  }
}

void GtkShell::listen_native(std::string_view event, std::function<void(const Json&)> handler) {
  std::lock_guard lock(native_mutex_);
  native_[std::string(event)].push_back(std::move(handler));
}

void GtkShell::raise_native(const std::string& event, const Json& payload) {
  std::vector<std::function<void(const Json&)>> handlers;
  {
    std::lock_guard lock(native_mutex_);
    if (auto it = native_.find(event); it != native_.end()) handlers = it->second;
  }
  for (auto& h : handlers) {
    try {
      h(payload);
    } catch (...) {
      log::error(kShellTarget, "yerel olay dinleyicisi hata verdi", {{"event", event}});
    }
  }
}

std::vector<std::string> GtkShell::deep_links_in(const std::vector<std::string>& arguments) const {
  // Schemes are case-insensitive: VORLOWALLET:// names the same scheme as vorlowallet://.
  auto same_scheme = [](std::string_view arg, std::string_view scheme) {
    if (arg.size() <= scheme.size() || arg[scheme.size()] != ':') return false;
    for (std::size_t i = 0; i < scheme.size(); ++i) {
      if (g_ascii_tolower(arg[i]) != g_ascii_tolower(scheme[i])) return false;
    }
    return true;
  };
  std::vector<std::string> out;
  for (const auto& a : arguments) {
    for (const auto& scheme : deep_link_schemes) {
      if (same_scheme(a, scheme)) {
        out.push_back(a);
        break;
      }
    }
  }
  return out;
}

void GtkShell::raise_deep_links(const std::vector<std::string>& arguments) {
  auto links = deep_links_in(arguments);
  if (links.empty()) return;
  raise_native("deep-link://new-url", Json(links));
}

void GtkShell::on_call(WindowRecord& record, const std::string& message, WebKitScriptMessageReply* reply,
                       JSCContext* context) {
  auto resolver = std::make_shared<ReplyResolver>(*this, reply, context);
  if (!is_own_page(webkit_web_view_get_uri(record.view))) {
    log::warn(kShellTarget, "uygulama dışı sayfadan komut reddedildi", {{"label", record.label}});
    resolver->reject(JsonText::raw(shell_text_error("commands are only served to the application's own pages")));
    return;
  }
  auto parsed = read_call_message(message);
  if (!parsed.ok()) {
    if (!parsed.error().command.empty())
      log::warn(kShellTarget, "komut argümanları sınırı aştı", {{"command", parsed.error().command}});
    resolver->reject(JsonText::raw(shell_text_error(parsed.error().text)));
    return;
  }
  Call call;
  call.command = std::move(parsed->command);
  call.args = std::move(parsed->args);
  call.repeated_fields = std::move(parsed->repeated_fields);
  call.window = record.label;
  call.resolver = resolver;
  try {
    if (call.command.rfind("plugin:", 0) == 0) {
      shell_command(record, std::move(call));
      return;
    }
    std::string name = call.command;
    if (!invoke || !invoke(*this, std::move(call))) {
      resolver->reject(JsonText::raw(shell_text_error(fmt::format("Command {} not found", name))));
    }
  } catch (const std::exception& e) {
    log::error(kShellTarget, "komut köprüsü hata verdi", {{"error", e.what()}});
    resolver->reject(JsonText::raw(shell_text_error("internal error")));
  }
}

void GtkShell::shell_command(WindowRecord& record, Call call) {
  auto& resolver = *call.resolver;
  auto reject_text = [&](const std::string& text) { resolver.reject(JsonText::raw(shell_text_error(text))); };
  // "plugin:event|listen" -> group "event", command "listen".
  std::string_view full = call.command;
  auto bar = full.find('|');
  std::string group(full.substr(7, bar == std::string_view::npos ? std::string_view::npos : bar - 7));
  std::string name(bar == std::string_view::npos ? std::string_view() : full.substr(bar + 1));
  if (!config_.allows(record.label, call.command)) {
    log::warn(kShellTarget, "kabuk komutu bu pencereye izinli değil", {{"command", call.command}, {"label", record.label}});
    reject_text(fmt::format("{}.{} not allowed on window \"{}\"", group, name, record.label));
    return;
  }
  const Json& args = call.args;
  auto field = [&](const char* key) -> const Json* {
    if (!args.is_object()) return nullptr;
    auto it = args.find(key);
    return it == args.end() ? nullptr : &*it;
  };
  auto missing = [&](const char* key) {
    reject_text(invalid_arg(name, key, fmt::format("command {} missing required key {}", name, key)));
  };
  auto event_name = [&](std::string& out) -> bool {
    const Json* e = field("event");
    if (!e) {
      missing("event");
      return false;
    }
    if (!e->is_string() || !valid_event_name(e->get<std::string>())) {
      reject_text(invalid_arg(name, "event",
                              "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`."));
      return false;
    }
    out = e->get<std::string>();
    return true;
  };
  auto u32 = [&](const char* key, std::uint32_t& out) -> bool {
    const Json* v = field(key);
    if (!v) {
      missing(key);
      return false;
    }
    if (!v->is_number_unsigned() || v->get<std::uint64_t>() > 0xffffffffu) {
      reject_text(invalid_arg(name, key, "expected an unsigned 32-bit integer"));
      return false;
    }
    out = static_cast<std::uint32_t>(v->get<std::uint64_t>());
    return true;
  };

  if (call.command == "plugin:event|listen") {
    std::string event;
    std::uint32_t handler = 0;
    if (!event_name(event) || !u32("handler", handler)) return;
    std::uint32_t id = next_listener_++;
    record.listeners[event].push_back({id, handler});
    resolver.resolve(JsonText(Json(id)));
  } else if (call.command == "plugin:event|unlisten") {
    std::string event;
    std::uint32_t id = 0;
    if (!event_name(event) || !u32("eventId", id)) return;
    if (auto it = record.listeners.find(event); it != record.listeners.end()) {
      std::erase_if(it->second, [id](const Listener& l) { return l.id == id; });
      if (it->second.empty()) record.listeners.erase(it);
    }
    resolver.resolve(JsonText());
  } else if (call.command == "plugin:event|emit" || call.command == "plugin:event|emit_to") {
    std::string event;
    if (!event_name(event)) return;
    if (is_core_event(event)) {
      log::warn(kShellTarget, "sayfanın çekirdek olayı yayını reddedildi", {{"event", event}, {"label", record.label}});
      reject_text(invalid_arg(name, "event", fmt::format("`{}` is an event of the application itself; a page cannot emit it", event)));
      return;
    }
    const Json* payload = field("payload");
    std::string text = payload ? JsonText(*payload).text : "null";
    std::optional<std::string> target;
    if (call.command == "plugin:event|emit_to") {
      const Json* t = field("target");
      if (t && t->is_string()) target = t->get<std::string>();
      else if (t && t->is_object() && t->contains("label") && (*t)["label"].is_string()) target = (*t)["label"].get<std::string>();
      else if (t && t->is_object() && t->value("kind", "") == "Any") target.reset();
      else {
        reject_text(invalid_arg(name, "target", "expected a window label"));
        return;
      }
    }
    post_to_main([this, target, event, text] { deliver(target, event, text); });
    resolver.resolve(JsonText());
  } else if (call.command == "plugin:window|close") {
    // Closes the calling window, as its close button would, once this call has been answered.
    resolver.resolve(JsonText());
    std::string label = record.label;
    std::uint64_t generation = record.generation;
    post_to_main([this, label, generation] {
      WindowRecord* r = find(label);
      if (r && r->generation == generation) gtk_window_close(GTK_WINDOW(r->window));
    });
  } else {
    reject_text(fmt::format("Command {} not found", call.command));
  }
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
