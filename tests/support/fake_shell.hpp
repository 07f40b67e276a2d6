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
  explicit FakeWindow(shell::WindowOptions options) : options_(std::move(options)), visible_(options_.visible) {}
  std::string label() const override { return options_.label; }
  shell::Outcome<void> show() override { return op("show", [&] { visible_ = true; }); }
  shell::Outcome<void> hide() override { return op("hide", [&] { visible_ = false; }); }
  shell::Outcome<void> set_focus() override { return op("set_focus", [] {}); }
  shell::Outcome<void> unminimize() override { return op("unminimize", [] {}); }
  shell::Outcome<void> close() override { return op("close", [&] { destroyed_ = true; }); }
  shell::Outcome<void> destroy() override { return op("destroy", [&] { destroyed_ = true; }); }
  shell::Outcome<bool> is_visible() override {
    std::lock_guard lock(mutex_);
    return visible_;
  }
  shell::Outcome<std::pair<int, int>> outer_size() override {
    std::lock_guard lock(mutex_);
    return std::pair<int, int>{options_.width, options_.height};
  }
  shell::Outcome<void> set_position(int x, int y) override {
    return op("set_position", [&] { position_ = {x, y}; });
  }

  const shell::WindowOptions& options() const { return options_; }
  std::vector<std::string> operations() const {
    std::lock_guard lock(mutex_);
    return ops_;
  }
  bool destroyed() const {
    std::lock_guard lock(mutex_);
    return destroyed_;
  }
  std::optional<std::pair<int, int>> position() const {
    std::lock_guard lock(mutex_);
    return position_;
  }
  // The next operations fail with this text.
  void fail_with(std::optional<std::string> text) {
    std::lock_guard lock(mutex_);
    failure_ = std::move(text);
  }

 private:
  template <class F>
  shell::Outcome<void> op(const char* name, F&& f) {
    std::lock_guard lock(mutex_);
    ops_.push_back(name);
    if (failure_) return fail(*failure_);
    f();
    return {};
  }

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
  shell::Outcome<std::optional<std::string>> read_text() override {
    std::lock_guard lock(mutex);
    if (failure) return fail(*failure);
    return text;
  }
  shell::Outcome<void> write_text(const std::string& t) override {
    std::lock_guard lock(mutex);
    if (failure) return fail(*failure);
    text = t;
    return {};
  }
  shell::Outcome<void> clear() override {
    std::lock_guard lock(mutex);
    if (failure) return fail(*failure);
    if (clear_failure) return fail(*clear_failure);
    text.reset();
    return {};
  }
  std::mutex mutex;
  std::optional<std::string> text;
  std::optional<std::string> failure;
  std::optional<std::string> clear_failure;  // only clearing fails
};

class FakeDialogs : public shell::Dialogs {
 public:
  shell::Outcome<std::optional<std::string>> save_file(const shell::SaveDialogOptions& options) override {
    std::lock_guard lock(mutex);
    requests.push_back(options);
    if (failure) return fail(*failure);
    return answer;
  }
  std::mutex mutex;
  std::vector<shell::SaveDialogOptions> requests;
  std::optional<std::string> answer;  // none: the user cancels
  std::optional<std::string> failure;
};

class FakeNotifier : public shell::Notifier {
 public:
  shell::Outcome<void> show(const std::string& title, const std::string& body) override {
    std::lock_guard lock(mutex);
    shown.emplace_back(title, body);
    if (failure) return fail(*failure);
    return {};
  }
  std::mutex mutex;
  std::vector<std::pair<std::string, std::string>> shown;
  std::optional<std::string> failure;
};

class FakeUrlOpener : public shell::UrlOpener {
 public:
  void open(const std::string& url, Done done) override {
    std::unique_lock lock(mutex);
    opened.push_back(url);
    if (hold) {
      running.push_back(std::move(done));  // the launcher keeps running until `finish`
      return;
    }
    auto outcome = failure ? shell::Outcome<void>(fail(*failure)) : shell::Outcome<void>{};
    lock.unlock();
    done(std::move(outcome));
  }
  // Ends the launchers still running, with `error` (none: success).
  void finish(std::optional<std::string> error = std::nullopt) {
    std::vector<Done> done;
    {
      std::lock_guard lock(mutex);
      done.swap(running);
    }
    for (auto& d : done) d(error ? shell::Outcome<void>(fail(*error)) : shell::Outcome<void>{});
  }
  std::mutex mutex;
  std::vector<std::string> opened;
  std::optional<std::string> failure;
  bool hold = false;
  std::vector<Done> running;
};

class FakeTrayIcon : public shell::TrayIcon {
 public:
  explicit FakeTrayIcon(shell::TrayIconOptions options) : options_(std::move(options)) {}
  shell::Outcome<void> set_menu(const shell::TrayMenu& menu) override {
    std::lock_guard lock(mutex_);
    if (set_menu_failure) return fail(*set_menu_failure);
    options_.menu = menu;
    return {};
  }
  shell::TrayMenu menu() const {
    std::lock_guard lock(mutex_);
    return options_.menu;
  }
  const shell::TrayIconOptions& options() const { return options_; }
  // As the tray service would, on the test's "main thread".
  void click_menu(const std::string& id) { options_.on_menu(id); }
  void raise(const shell::TrayIconEvent& event) { options_.on_event(event); }
  std::optional<std::string> set_menu_failure;

 private:
  mutable std::mutex mutex_;
  shell::TrayIconOptions options_;
};

class FakeShell : public shell::Shell {
 public:
  FakeShell() : runtime_(2, 2) {}
  ~FakeShell() override { shut_down(); }

  // What the application's shell does once its loop has ended: stops the runtime, then runs the
  // exit hooks. Later calls do nothing.
  void shut_down() {
    runtime_.stop();
    std::vector<std::function<void()>> hooks;
    {
      std::lock_guard lock(mutex_);
      hooks.swap(exit_hooks_);
    }
    for (auto& hook : hooks) hook();
  }
  void on_exit(std::function<void()> fn) override {
    std::lock_guard lock(mutex_);
    exit_hooks_.push_back(std::move(fn));
  }

  shell::Runtime& runtime() override { return runtime_; }
  shell::StateRegistry& state() override { return state_; }

  void emit(std::string_view event, const JsonText& payload) override { record("*", event, payload); }
  void emit_to(std::string_view label, std::string_view event, const JsonText& payload) override {
    record(std::string(label), event, payload);
  }

  void listen_native(std::string_view event, std::function<void(const Json&)> handler) override {
    std::lock_guard lock(mutex_);
    native_[std::string(event)].push_back(std::move(handler));
  }
  // Raises a native shell event as the platform service would.
  void raise_native(const std::string& event, const Json& payload) {
    std::vector<std::function<void(const Json&)>> hs;
    {
      std::lock_guard lock(mutex_);
      hs = native_[event];
    }
    for (auto& h : hs) h(payload);
  }

  std::shared_ptr<shell::Window> window(std::string_view label) override { return fake_window(label); }
  std::shared_ptr<FakeWindow> fake_window(std::string_view label) {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(std::string(label));
    if (it == windows_.end() || it->second->destroyed()) return nullptr;
    return it->second;
  }
  shell::Outcome<std::shared_ptr<shell::Window>> create_window(const shell::WindowOptions& options) override {
    std::lock_guard lock(mutex_);
    if (create_failure) return fail(*create_failure);
    auto it = windows_.find(options.label);
    if (it != windows_.end() && !it->second->destroyed()) return fail(std::string("a window with label `") + options.label + "` already exists");
    auto w = std::make_shared<FakeWindow>(options);
    windows_[options.label] = w;
    return std::shared_ptr<shell::Window>(w);
  }
  std::shared_ptr<FakeWindow> add_window(const std::string& label) {
    shell::WindowOptions o;
    o.label = label;
    auto w = create_window(o);
    return fake_window(label);
  }

  void post_to_main(std::function<void()> fn) override {
    {
      std::lock_guard lock(mutex_);
      main_queue_.push_back(std::move(fn));
    }
    cv_.notify_all();
  }
  // Runs what was posted to the main thread so far; returns how many ran.
  int drain_main() {
    int n = 0;
    for (;;) {
      std::function<void()> fn;
      {
        std::lock_guard lock(mutex_);
        if (main_queue_.empty()) return n;
        fn = std::move(main_queue_.front());
        main_queue_.pop_front();
      }
      fn();
      ++n;
    }
  }

  void exit(int code) override {
    std::lock_guard lock(mutex_);
    exit_code_ = code;
  }
  std::optional<int> exit_code() const {
    std::lock_guard lock(mutex_);
    return exit_code_;
  }
  void restart(std::vector<std::string> args) override {
    std::lock_guard lock(mutex_);
    ++restarts_;
    restart_args_ = std::move(args);
  }
  int restarts() const {
    std::lock_guard lock(mutex_);
    return restarts_;
  }
  std::vector<std::string> restart_args() const {
    std::lock_guard lock(mutex_);
    return restart_args_;
  }

  shell::Clipboard& clipboard() override { return clipboard_; }
  shell::Dialogs& dialogs() override { return dialogs_; }
  shell::Notifier& notifier() override { return notifier_; }
  shell::UrlOpener& url_opener() override { return opener_; }
  FakeClipboard& fake_clipboard() { return clipboard_; }
  FakeDialogs& fake_dialogs() { return dialogs_; }
  FakeNotifier& fake_notifier() { return notifier_; }
  FakeUrlOpener& fake_opener() { return opener_; }

  std::vector<EmittedEvent> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::vector<EmittedEvent> events_named(std::string_view name) const {
    std::vector<EmittedEvent> out;
    for (auto& e : events()) {
      if (e.event == name) out.push_back(e);
    }
    return out;
  }
  void clear_events() {
    std::lock_guard lock(mutex_);
    events_.clear();
  }
  // Waits until `pred(events)` holds or the time runs out; returns whether it held.
  bool wait_for_events(const std::function<bool(const std::vector<EmittedEvent>&)>& pred,
                       std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, timeout, [&] { return pred(events_); });
  }

  shell::Outcome<shell::TrayMenu> new_tray_menu(shell::TrayMenu items) override {
    std::lock_guard lock(mutex_);
    if (menu_failure) return fail(*menu_failure);
    return items;
  }
  shell::Outcome<std::shared_ptr<shell::TrayIcon>> create_tray_icon(const shell::TrayIconOptions& options) override {
    std::lock_guard lock(mutex_);
    ++tray_creations_;
    if (tray_failure) return fail(*tray_failure);
    tray_ = std::make_shared<FakeTrayIcon>(options);
    return std::shared_ptr<shell::TrayIcon>(tray_);
  }
  std::shared_ptr<FakeTrayIcon> fake_tray() const {
    std::lock_guard lock(mutex_);
    return tray_;
  }
  int tray_creations() const {
    std::lock_guard lock(mutex_);
    return tray_creations_;
  }

  std::optional<std::string> create_failure;
  std::optional<std::string> menu_failure;
  std::optional<std::string> tray_failure;

 private:
  std::shared_ptr<FakeTrayIcon> tray_;
  int tray_creations_ = 0;
  void record(std::string target, std::string_view event, const JsonText& payload) {
    // The pages refuse page events under the core's names only as far as the list is complete.
    if (!shell::is_core_event(event)) {
      std::fprintf(stderr, "the core emitted \"%.*s\", which shell::kCoreEvents does not list\n",
                   static_cast<int>(event.size()), event.data());
      std::abort();
    }
    {
      std::lock_guard lock(mutex_);
      events_.push_back({std::move(target), std::string(event), payload.value(), payload.text});
    }
    cv_.notify_all();
  }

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
  void resolve(JsonText value) override { settle(true, std::move(value)); }
  void reject(JsonText error) override { settle(false, std::move(error)); }

  // Waits for the answer; false when none came in time.
  bool wait(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, timeout, [&] { return settled_; });
  }
  bool settled() const {
    std::lock_guard lock(mutex_);
    return settled_;
  }
  bool ok() const {
    std::lock_guard lock(mutex_);
    return ok_;
  }
  Json value() const {
    std::lock_guard lock(mutex_);
    return value_.value();
  }
  // The answer exactly as sent.
  std::string text() const {
    std::lock_guard lock(mutex_);
    return value_.text;
  }
  int times() const {
    std::lock_guard lock(mutex_);
    return times_;
  }

 private:
  void settle(bool ok, JsonText v) {
    {
      std::lock_guard lock(mutex_);
      ++times_;
      if (settled_) return;
      settled_ = true;
      ok_ = ok;
      value_ = std::move(v);
    }
    cv_.notify_all();
  }
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  bool settled_ = false;
  bool ok_ = false;
  int times_ = 0;
  JsonText value_;
};

}  // namespace vorlo::testing
