#pragma once
// An in-process shell for tests: windows are records, events are collected, services are
// scriptable, and the "main thread" is a queue the test drains.

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "shell/shell.hpp"

namespace vorlo::testing {

using shell::Json;
using shell::JsonText;

struct EmittedEvent {
  std::string target;  // "*" for every window, else the label
  std::string event;
  Json payload;
  std::string text;  // the payload exactly as sent
};

class FakeWindow : public shell::Window {
 public:
  explicit FakeWindow(shell::WindowOptions options);
  std::string label() const override;
  shell::Outcome<void> show() override;
  shell::Outcome<void> hide() override;
  shell::Outcome<void> set_focus() override;
  shell::Outcome<void> unminimize() override;
  shell::Outcome<void> close() override;
  shell::Outcome<void> destroy() override;
  shell::Outcome<bool> is_visible() override;
  shell::Outcome<std::pair<int, int>> outer_size() override;
  shell::Outcome<void> set_position(int x, int y) override;

  const shell::WindowOptions& options() const { return options_; }
  std::vector<std::string> operations() const;
  bool destroyed() const;
  std::optional<std::pair<int, int>> position() const;
  // The next operations fail with this text.
  void fail_with(std::optional<std::string> text);

 private:
  shell::Outcome<void> op(const char* name, const std::function<void()>& f);

  shell::WindowOptions options_;
  mutable std::mutex mutex_;
  std::vector<std::string> ops_;
  bool visible_;
  bool destroyed_ = false;
  std::optional<std::pair<int, int>> position_;
  std::optional<std::string> failure_;
};

class FakeClipboard : public shell::Clipboard {
 public:
  shell::Outcome<std::optional<std::string>> read_text() override;
  shell::Outcome<void> write_text(const std::string& t) override;
  shell::Outcome<void> clear() override;
  std::mutex mutex;
  std::optional<std::string> text;
  std::optional<std::string> failure;
  std::optional<std::string> clear_failure;  // only clearing fails
};

class FakeDialogs : public shell::Dialogs {
 public:
  shell::Outcome<std::optional<std::string>> save_file(const shell::SaveDialogOptions& options) override;
  std::mutex mutex;
  std::vector<shell::SaveDialogOptions> requests;
  std::optional<std::string> answer;  // none: the user cancels
  std::optional<std::string> failure;
};

class FakeNotifier : public shell::Notifier {
 public:
  shell::Outcome<void> show(const std::string& title, const std::string& body) override;
  std::mutex mutex;
  std::vector<std::pair<std::string, std::string>> shown;
  std::optional<std::string> failure;
};

class FakeUrlOpener : public shell::UrlOpener {
 public:
  void open(const std::string& url, Done done) override;
  // Ends the launchers still running, with `error` (none: success).
  void finish(std::optional<std::string> error = std::nullopt);
  std::mutex mutex;
  std::vector<std::string> opened;
  std::optional<std::string> failure;
  bool hold = false;
  std::vector<Done> running;
};

class FakeTrayIcon : public shell::TrayIcon {
 public:
  explicit FakeTrayIcon(shell::TrayIconOptions options);
  shell::Outcome<void> set_menu(const shell::TrayMenu& menu) override;
  shell::TrayMenu menu() const;
  // How often set_menu changed the menu.
  int menu_sets() const;
  const shell::TrayIconOptions& options() const { return options_; }
  // As the tray service would, on the test's "main thread".
  void click_menu(const std::string& id);
  void raise(const shell::TrayIconEvent& event);
  std::optional<std::string> set_menu_failure;

 private:
  mutable std::mutex mutex_;
  shell::TrayIconOptions options_;
  int menu_sets_ = 0;
};

class FakeShell : public shell::Shell {
 public:
  FakeShell();
  ~FakeShell() override;

  // What the application's shell does once its loop has ended: stops the runtime, then runs the
  // exit hooks. Later calls do nothing.
  void shut_down();
  void on_exit(std::function<void()> fn) override;

  shell::Runtime& runtime() override;
  shell::StateRegistry& state() override;

  void emit(std::string_view event, const JsonText& payload) override;
  void emit_to(std::string_view label, std::string_view event, const JsonText& payload) override;

  void listen_native(std::string_view event, std::function<void(const Json&)> handler) override;
  // Raises a native shell event as the platform service would.
  void raise_native(const std::string& event, const Json& payload);

  std::shared_ptr<shell::Window> window(std::string_view label) override;
  std::shared_ptr<FakeWindow> fake_window(std::string_view label);
  shell::Outcome<std::shared_ptr<shell::Window>> create_window(const shell::WindowOptions& options) override;
  std::shared_ptr<FakeWindow> add_window(const std::string& label);

  void post_to_main(std::function<void()> fn) override;
  // Runs what was posted to the main thread so far; returns how many ran.
  int drain_main();

  void exit(int code) override;
  std::optional<int> exit_code() const;
  void restart(std::vector<std::string> args) override;
  int restarts() const;
  std::vector<std::string> restart_args() const;

  shell::Clipboard& clipboard() override;
  shell::Dialogs& dialogs() override;
  shell::Notifier& notifier() override;
  shell::UrlOpener& url_opener() override;
  FakeClipboard& fake_clipboard() { return clipboard_; }
  FakeDialogs& fake_dialogs() { return dialogs_; }
  FakeNotifier& fake_notifier() { return notifier_; }
  FakeUrlOpener& fake_opener() { return opener_; }

  std::vector<EmittedEvent> events() const;
  std::vector<EmittedEvent> events_named(std::string_view name) const;
  void clear_events();
  // Waits until `pred(events)` holds or the time runs out; returns whether it held.
  bool wait_for_events(const std::function<bool(const std::vector<EmittedEvent>&)>& pred,
                       std::chrono::milliseconds timeout = std::chrono::seconds(30));

  shell::Outcome<shell::TrayMenu> new_tray_menu(shell::TrayMenu items) override;
  shell::Outcome<std::shared_ptr<shell::TrayIcon>> create_tray_icon(const shell::TrayIconOptions& options) override;
  std::shared_ptr<FakeTrayIcon> fake_tray() const;
  int tray_creations() const;

  std::optional<std::string> create_failure;
  std::optional<std::string> menu_failure;
  std::optional<std::string> tray_failure;

 private:
  std::shared_ptr<FakeTrayIcon> tray_;
  int tray_creations_ = 0;
  void record(std::string target, std::string_view event, const JsonText& payload);

  shell::Runtime runtime_;
  shell::StateRegistry state_;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<EmittedEvent> events_;
  std::map<std::string, std::vector<std::function<void(const Json&)>>> native_;
  std::map<std::string, std::shared_ptr<FakeWindow>> windows_;
  std::deque<std::function<void()>> main_queue_;
  std::vector<std::function<void()>> exit_hooks_;
  std::optional<int> exit_code_;
  int restarts_ = 0;
  std::vector<std::string> restart_args_;
  FakeClipboard clipboard_;
  FakeDialogs dialogs_;
  FakeNotifier notifier_;
  FakeUrlOpener opener_;
};

// A resolver that keeps the answer and lets the test wait for it.
class CapturingResolver : public shell::Resolver {
 public:
  void resolve(JsonText value) override;
  void reject(JsonText error) override;

  // Waits for the answer; false when none came in time.
  bool wait(std::chrono::milliseconds timeout = std::chrono::seconds(30));
  bool settled() const;
  bool ok() const;
  Json value() const;
  // The answer exactly as sent.
  std::string text() const;
  int times() const;

 private:
  void settle(bool ok, JsonText v);
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  bool settled_ = false;
  bool ok_ = false;
  int times_ = 0;
  JsonText value_;
};

}  // namespace vorlo::testing
