#pragma once
// The GTK shell's internals, shared by its source files only.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "shell/crash_window.hpp"
#include "shell/gtk/detail/acceleration.hpp"
#include "shell/gtk/detail/sandbox.hpp"
#include "shell/gtk/gtk.hpp"
#include "shell/instance_socket.hpp"

namespace vorlo::shell::gtk::detail {

struct Listener {
  std::uint32_t id;       // listener id answered to the page
  std::uint32_t handler;  // the page's callback id
};

// One window with its web view. Main thread only.
struct WindowRecord {
  std::string label;
  std::uint64_t generation = 0;
  WindowOptions options;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  WebKitUserContentManager* content = nullptr;
  bool fullscreen = false;
  bool closing = false;
  bool crashed = false;  // its web process ended; the page comes back with the next reload
  std::map<std::string, std::vector<Listener>> listeners;
};

class GtkShell;
class SingleInstance;

// User data of a window's signal handlers: the label and generation, never a raw record.
struct WindowKey {
  GtkShell* shell;
  std::string label;
  std::uint64_t generation;
};

// The address of a file of the embedded page, and whether a URI is one.
std::string page_url(std::string_view relative);
bool is_own_page(const char* uri);

// Platform services (services.cpp). Each carries its GTK work to the main thread.
class ClipboardService final : public Clipboard {
 public:
  explicit ClipboardService(GtkShell& shell) : shell_(shell) {}
  Outcome<std::optional<std::string>> read_text() override;
  Outcome<void> write_text(const std::string& text) override;
  Outcome<void> clear() override;

 private:
  GtkShell& shell_;
};

class DialogService final : public Dialogs {
 public:
  explicit DialogService(GtkShell& shell) : shell_(shell) {}
  Outcome<std::optional<std::string>> save_file(const SaveDialogOptions& options) override;

 private:
  GtkShell& shell_;
};

class NotifierService final : public Notifier {
 public:
  explicit NotifierService(GtkShell& shell) : shell_(shell) {}
  Outcome<void> show(const std::string& title, const std::string& body) override;
  std::string app_name = "Vorlo Wallet";

 private:
  GtkShell& shell_;
};

class UrlOpenerService final : public UrlOpener {
 public:
  void open(const std::string& url, Done done) override;
};

// The save dialog's chosen file as a local path; an error naming the location when it has none.
Outcome<std::optional<std::string>> chosen_location(GFile* file);

class GtkShell final : public Shell {
 public:
  explicit GtkShell(config::AppConfig config);
  ~GtkShell() override;

  // Shell
  Runtime& runtime() override { return runtime_; }
  StateRegistry& state() override { return state_; }
  void emit(std::string_view event, const JsonText& payload) override;
  void emit_to(std::string_view label, std::string_view event, const JsonText& payload) override;
  void listen_native(std::string_view event, std::function<void(const Json&)> handler) override;
  std::shared_ptr<Window> window(std::string_view label) override;
  Outcome<std::shared_ptr<Window>> create_window(const WindowOptions& options) override;
  void post_to_main(std::function<void()> fn) override;
  // Like post_to_main while the loop goes on; false once the application is ending.
  bool post_while_running(std::function<void()> fn);
  void exit(int code) override;
  void restart(std::vector<std::string> args) override;
  void on_exit(std::function<void()> fn) override;
  Clipboard& clipboard() override;
  Dialogs& dialogs() override;
  Notifier& notifier() override;
  UrlOpener& url_opener() override;
  Outcome<TrayMenu> new_tray_menu(TrayMenu items) override;
  Outcome<std::shared_ptr<TrayIcon>> create_tray_icon(const TrayIconOptions& options) override;

  // Runs `fn` on the main thread and waits for its result; at once when already there. Fails
  // once the shell is shutting down.
  template <class F>
  auto on_main(F fn) -> Outcome<std::invoke_result_t<F>> {
    using R = std::invoke_result_t<F>;
    if (is_main_thread()) {
      if constexpr (std::is_void_v<R>) {
        fn();
        return {};
      } else {
        return fn();
      }
    }
    auto done = std::make_shared<std::promise<std::optional<std::conditional_t<std::is_void_v<R>, bool, R>>>>();
    auto future = done->get_future();
    bool queued = enqueue([fn = std::move(fn), done]() mutable {
      try {
        if constexpr (std::is_void_v<R>) {
          fn();
          done->set_value(true);
        } else {
          done->set_value(fn());
        }
      } catch (...) {
        done->set_value(std::nullopt);  // the waiter gets a failure, never a hang
      }
    }, [done] { done->set_value(std::nullopt); });
    if (!queued) return fail(std::string("the application is shutting down"));
    auto result = future.get();
    if (!result) return fail(std::string("the application is shutting down"));
    if constexpr (std::is_void_v<R>) {
      return {};
    } else {
      return std::move(*result);
    }
  }
  bool is_main_thread() const { return std::this_thread::get_id() == main_thread_; }

  // Built by Builder::build, on the main thread.
  Expected<void, std::string> init();
  Expected<void, std::string> create_configured_window();
  void raise_native(const std::string& event, const Json& payload);
  // Deep links among `args`: texts that start with a registered scheme (in any case) and ":".
  std::vector<std::string> deep_links_in(const std::vector<std::string>& args) const;
  void raise_deep_links(const std::vector<std::string>& args);
  int run_loop();
  // After the loop ended for a restart: replaces this process with the installed executable.
  // Returns only when that fails.
  void exec_restart();
  bool restart_requested() const { return restart_requested_; }

  const config::AppConfig& config() const { return config_; }
  WindowRecord* find(std::string_view label);

  // Hooks and plugin settings, set while building.
  SetupFn setup;
  PageLoadHook page_load;
  InvokeHandler invoke;
  SecondInstanceFn on_second_launch;
  std::optional<std::filesystem::path> window_state_file;
  bool link_opener = false;
  std::vector<std::string> deep_link_schemes;
  std::vector<std::string> args;
  bool handed_over = false;  // a first instance took this launch over
  bool hand_over_failed = false;  // ... or holds the socket without having taken it
  bool automation = false;   // started by WebKitWebDriver: web views are controlled by automation
  AccelerationChoice acceleration;  // chosen once in init, for every web view
  std::unique_ptr<SingleInstance> single_instance;
  Json window_states = Json::object();

  // Window state persistence.
  void save_window_state(WindowRecord& record);
  void write_window_states();

  // The web process of a window ended: its page is reloaded, unless it crashed too often, when
  // the user chooses between trying again and quitting. Main thread.
  void on_web_process_terminated(WindowRecord& record, WebKitWebProcessTerminationReason reason);
  // The question after repeated crashes, while it is shown (tests answer it); else null.
  GtkDialog* crash_dialog() const { return crash_dialog_; }

 private:
  friend struct Callbacks;

  bool enqueue(std::function<void()> fn, std::function<void()> dropped);
  void run_queue();
  Outcome<std::shared_ptr<Window>> build_window(const WindowOptions& options);
  void restore_window_state(WindowRecord& record, WindowOptions& options);
  void deliver(std::optional<std::string> label, const std::string& event, const std::string& payload);
  void on_call(WindowRecord& record, const std::string& message, WebKitScriptMessageReply* reply, JSCContext* context);
  void shell_command(WindowRecord& record, Call call);
  void on_destroyed(const std::string& label, std::uint64_t generation);
  void shutdown();
  void recover_pages();
  void reload_crashed_pages();
  void ask_after_crashes();
  void on_crash_answer(int response);
  void settle_sandbox();

  config::AppConfig config_;
  std::string csp_;
  std::thread::id main_thread_;
  StateRegistry state_;
  WebKitWebContext* context_ = nullptr;
  // Whether the web processes run sandboxed: tried from init, decided before the first web view.
  std::unique_ptr<PendingSandboxProbe> sandbox_probe_;
  std::optional<SandboxChoice> sandbox_;
  GMainLoop* loop_ = nullptr;
  std::map<std::string, std::unique_ptr<WindowRecord>, std::less<>> windows_;
  std::uint64_t next_generation_ = 1;
  std::uint32_t next_listener_ = 1;

  std::mutex queue_mutex_;
  std::deque<std::pair<std::function<void()>, std::function<void()>>> queue_;
  bool idle_scheduled_ = false;
  bool stopping_ = false;

  std::mutex native_mutex_;
  std::map<std::string, std::vector<std::function<void(const Json&)>>, std::less<>> native_;

  std::mutex exit_hooks_mutex_;
  std::vector<std::function<void()>> exit_hooks_;

  // Web-process crashes: one recovery per crash (the windows share one process), counted.
  bool recovery_scheduled_ = false;
  CrashWindow crashes_;
  GtkDialog* crash_dialog_ = nullptr;

  std::atomic<int> exit_code_{0};
  std::atomic<bool> exit_requested_{false};
  std::atomic<bool> restart_requested_{false};
  std::vector<std::string> restart_args_;  // main thread
  std::string executable_;  // the installed executable, as resolved at start

  std::unique_ptr<ClipboardService> clipboard_;
  std::unique_ptr<DialogService> dialogs_;
  std::unique_ptr<NotifierService> notifier_;
  std::unique_ptr<UrlOpenerService> opener_;
  std::vector<std::shared_ptr<TrayIcon>> tray_icons_;  // kept until the shell ends
  // Last, so it goes first: tasks it still holds may answer calls through the members above.
  Runtime runtime_;
};

// The second-launch hand-over (single_instance.cpp).
class SingleInstance {
 public:
  // Hands the launch to a running first instance (true), or becomes the first instance and
  // listens (false). An error when neither works.
  static Expected<std::unique_ptr<SingleInstance>, std::string> acquire(GtkShell& shell, const std::string& identifier,
                                                                         bool& handed_over);
  ~SingleInstance();

 private:
  explicit SingleInstance(std::unique_ptr<InstanceSocket> socket) : socket_(std::move(socket)) {}
  std::unique_ptr<InstanceSocket> socket_;
};

}  // namespace vorlo::shell::gtk::detail
