/*
 * Turns calls on the shell interfaces into records that a test reads back, and answers them from
 * state the test set beforehand: where a failure text is set, the matching call returns it as its
 * error. No loop runs here. Posted work waits until drain_main runs it on the caller's thread, and
 * tray clicks and native events run their handlers on the thread that raises them. FakeShell's
 * windows, events, queue and exit data share one mutex, which is released before handlers, hooks
 * and posted functions run, so that these can call back into the shell.
 */
#include "fake_shell.hpp"

#include <cstdio>
#include <cstdlib>

namespace vorlo::testing {

// visible_ reads the stored options_, not the moved-from parameter, so options_ must stay declared
// before visible_.
FakeWindow::FakeWindow(shell::WindowOptions options) : options_(std::move(options)), visible_(options_.visible) {}

std::string FakeWindow::label() const { return options_.label; }
shell::Outcome<void> FakeWindow::show() { return op("show", [&] { visible_ = true; }); }
shell::Outcome<void> FakeWindow::hide() { return op("hide", [&] { visible_ = false; }); }
shell::Outcome<void> FakeWindow::set_focus() { return op("set_focus", [] {}); }
shell::Outcome<void> FakeWindow::unminimize() { return op("unminimize", [] {}); }
// No close request is raised: close and destroy have the same effect and differ only in the
// recorded name.
shell::Outcome<void> FakeWindow::close() { return op("close", [&] { destroyed_ = true; }); }
shell::Outcome<void> FakeWindow::destroy() { return op("destroy", [&] { destroyed_ = true; }); }

// This and outer_size bypass op, so they are not recorded and fail_with does not affect them.
shell::Outcome<bool> FakeWindow::is_visible() {
  std::lock_guard lock(mutex_);
  return visible_;
}

shell::Outcome<std::pair<int, int>> FakeWindow::outer_size() {
  std::lock_guard lock(mutex_);
  return std::pair<int, int>{options_.width, options_.height};
}

shell::Outcome<void> FakeWindow::set_position(int x, int y) {
  return op("set_position", [&] { position_ = {x, y}; });
}

std::vector<std::string> FakeWindow::operations() const {
  std::lock_guard lock(mutex_);
  return ops_;
}

bool FakeWindow::destroyed() const {
  std::lock_guard lock(mutex_);
  return destroyed_;
}

std::optional<std::pair<int, int>> FakeWindow::position() const {
  std::lock_guard lock(mutex_);
  return position_;
}

// The text is not used up by one failure; it stays in force until this is called with none.
void FakeWindow::fail_with(std::optional<std::string> text) {
  std::lock_guard lock(mutex_);
  failure_ = std::move(text);
}

// The attempt is recorded before the failure check, so operations() lists failed calls too. After
// fail_with("x"), hide() adds "hide" and returns "x", but visible_ keeps its value. `f` runs with
// mutex_ held and must not call a method that locks it.
shell::Outcome<void> FakeWindow::op(const char* name, const std::function<void()>& f) {
  std::lock_guard lock(mutex_);
  ops_.push_back(name);
  if (failure_) return fail(*failure_);
  f();
  return {};
}

shell::Outcome<std::optional<std::string>> FakeClipboard::read_text() {
  std::lock_guard lock(mutex);
  if (failure) return fail(*failure);
  return text;
}

shell::Outcome<void> FakeClipboard::write_text(const std::string& t) {
  std::lock_guard lock(mutex);
  if (failure) return fail(*failure);
  text = t;
  return {};
}

// `failure` wins over `clear_failure`, and either one leaves the text in place, so a test can
// check what a failed clear left behind.
shell::Outcome<void> FakeClipboard::clear() {
  std::lock_guard lock(mutex);
  if (failure) return fail(*failure);
  if (clear_failure) return fail(*clear_failure);
  text.reset();
  return {};
}

// The request is kept even when the call then fails.
shell::Outcome<std::optional<std::string>> FakeDialogs::save_file(const shell::SaveDialogOptions& options) {
  std::lock_guard lock(mutex);
  requests.push_back(options);
  if (failure) return fail(*failure);
  return answer;
}

shell::Outcome<void> FakeNotifier::show(const std::string& title, const std::string& body) {
  std::lock_guard lock(mutex);
  shown.emplace_back(title, body);
  if (failure) return fail(*failure);
  return {};
}

// While `hold` is set, `failure` is not consulted: the outcome comes from `finish`. Otherwise the
// outcome is built under the lock, which is released before `done` runs, because the callback may
// open another URL.
void FakeUrlOpener::open(const std::string& url, Done done) {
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

// The callbacks are swapped out first and run unlocked. A URL opened by one of them while `hold`
// is set therefore waits for the next finish, not this one.
void FakeUrlOpener::finish(std::optional<std::string> error) {
  std::vector<Done> done;
  {
    std::lock_guard lock(mutex);
    done.swap(running);
  }
  for (auto& d : done) d(error ? shell::Outcome<void>(fail(*error)) : shell::Outcome<void>{});
}

FakeTrayIcon::FakeTrayIcon(shell::TrayIconOptions options) : options_(std::move(options)) {}

// A failed call changes neither the menu nor the count.
shell::Outcome<void> FakeTrayIcon::set_menu(const shell::TrayMenu& menu) {
  std::lock_guard lock(mutex_);
  if (set_menu_failure) return fail(*set_menu_failure);
  options_.menu = menu;
  ++menu_sets_;
  return {};
}

int FakeTrayIcon::menu_sets() const {
  std::lock_guard lock(mutex_);
  return menu_sets_;
}

shell::TrayMenu FakeTrayIcon::menu() const {
  std::lock_guard lock(mutex_);
  return options_.menu;
}

// mutex_ is not held here, so the handler can call set_menu, which takes it.
void FakeTrayIcon::click_menu(const std::string& id) { options_.on_menu(id); }
void FakeTrayIcon::raise(const shell::TrayIconEvent& event) { options_.on_event(event); }

FakeShell::FakeShell() : runtime_(2, 2) {}
// Shutting down in the destructor body lets the hooks run while the members they may use still
// exist.
FakeShell::~FakeShell() { shut_down(); }

// Hooks run in the order they were added, after the runtime has stopped. The swap empties the
// list, so the destructor's call after an explicit shut_down repeats none of them. A hook added by
// another hook waits for the next call.
void FakeShell::shut_down() {
  runtime_.stop();
  std::vector<std::function<void()>> hooks;
  {
    std::lock_guard lock(mutex_);
    hooks.swap(exit_hooks_);
  }
  for (auto& hook : hooks) hook();
}

void FakeShell::on_exit(std::function<void()> fn) {
  std::lock_guard lock(mutex_);
  exit_hooks_.push_back(std::move(fn));
}

shell::Runtime& FakeShell::runtime() { return runtime_; }
shell::StateRegistry& FakeShell::state() { return state_; }

void FakeShell::emit(std::string_view event, const JsonText& payload) { record("*", event, payload); }

void FakeShell::emit_to(std::string_view label, std::string_view event, const JsonText& payload) {
  record(std::string(label), event, payload);
}

void FakeShell::listen_native(std::string_view event, std::function<void(const Json&)> handler) {
  std::lock_guard lock(mutex_);
  native_[std::string(event)].push_back(std::move(handler));
}

// The handlers are copied and called unlocked, so one may register another; the new one first runs
// at the next raise.
void FakeShell::raise_native(const std::string& event, const Json& payload) {
  std::vector<std::function<void(const Json&)>> hs;
  {
    std::lock_guard lock(mutex_);
    hs = native_[event];
  }
  for (auto& h : hs) h(payload);
}

std::shared_ptr<shell::Window> FakeShell::window(std::string_view label) { return fake_window(label); }

// Destroyed windows stay in the map but count as absent. destroyed() takes the window's mutex
// while the shell's is held, so code holding a window's mutex must not call into the shell.
std::shared_ptr<FakeWindow> FakeShell::fake_window(std::string_view label) {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(std::string(label));
  if (it == windows_.end() || it->second->destroyed()) return nullptr;
  return it->second;
}

// Only a live window blocks its label. A destroyed one is replaced in the map, while pointers a
// test still holds to it stay valid.
shell::Outcome<std::shared_ptr<shell::Window>> FakeShell::create_window(const shell::WindowOptions& options) {
  std::lock_guard lock(mutex_);
  if (create_failure) return fail(*create_failure);
  auto it = windows_.find(options.label);
  if (it != windows_.end() && !it->second->destroyed()) return fail(std::string("a window with label `") + options.label + "` already exists");
  auto w = std::make_shared<FakeWindow>(options);
  windows_[options.label] = w;
  return std::shared_ptr<shell::Window>(w);
}

// A refused creation is not reported: adding "main" twice returns the first window again, and with
// create_failure set and no live window the result is null.
std::shared_ptr<FakeWindow> FakeShell::add_window(const std::string& label) {
  shell::WindowOptions o;
  o.label = label;
  auto w = create_window(o);
  return fake_window(label);
}

void FakeShell::post_to_main(std::function<void()> fn) {
  {
    std::lock_guard lock(mutex_);
    main_queue_.push_back(std::move(fn));
  }
  cv_.notify_all();
}

// Functions are taken one at a time until the queue is empty, so work posted during the drain runs
// too: one function that posts another gives 2. A function that always posts itself again would
// keep this from returning.
int FakeShell::drain_main() {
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

// Only the code is kept, the latest one winning; the exit hooks wait for shut_down.
void FakeShell::exit(int code) {
  std::lock_guard lock(mutex_);
  exit_code_ = code;
}

std::optional<int> FakeShell::exit_code() const {
  std::lock_guard lock(mutex_);
  return exit_code_;
}

void FakeShell::restart(std::vector<std::string> args) {
  std::lock_guard lock(mutex_);
  ++restarts_;
  restart_args_ = std::move(args);
}

int FakeShell::restarts() const {
  std::lock_guard lock(mutex_);
  return restarts_;
}

std::vector<std::string> FakeShell::restart_args() const {
  std::lock_guard lock(mutex_);
  return restart_args_;
}

shell::Clipboard& FakeShell::clipboard() { return clipboard_; }
shell::Dialogs& FakeShell::dialogs() { return dialogs_; }
shell::Notifier& FakeShell::notifier() { return notifier_; }
shell::UrlOpener& FakeShell::url_opener() { return opener_; }

std::vector<EmittedEvent> FakeShell::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

// Filters the copy made by events(), which does the locking; taking mutex_ here as well would
// deadlock.
std::vector<EmittedEvent> FakeShell::events_named(std::string_view name) const {
  std::vector<EmittedEvent> out;
  for (auto& e : events()) {
    if (e.event == name) out.push_back(e);
  }
  return out;
}

void FakeShell::clear_events() {
  std::lock_guard lock(mutex_);
  events_.clear();
}

// Events recorded before the call count too, so clear_events must come first if only new ones
// matter. `pred` runs with mutex_ held and must look at its argument, not call events().
bool FakeShell::wait_for_events(const std::function<bool(const std::vector<EmittedEvent>&)>& pred,
                                std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return cv_.wait_for(lock, timeout, [&] { return pred(events_); });
}

shell::Outcome<shell::TrayMenu> FakeShell::new_tray_menu(shell::TrayMenu items) {
  std::lock_guard lock(mutex_);
  if (menu_failure) return fail(*menu_failure);
  return items;
}

// Failed attempts are counted as well, and they leave the previous icon in tray_.
shell::Outcome<std::shared_ptr<shell::TrayIcon>> FakeShell::create_tray_icon(const shell::TrayIconOptions& options) {
  std::lock_guard lock(mutex_);
  ++tray_creations_;
  if (tray_failure) return fail(*tray_failure);
  tray_ = std::make_shared<FakeTrayIcon>(options);
  return std::shared_ptr<shell::TrayIcon>(tray_);
}

std::shared_ptr<FakeTrayIcon> FakeShell::fake_tray() const {
  std::lock_guard lock(mutex_);
  return tray_;
}

int FakeShell::tray_creations() const {
  std::lock_guard lock(mutex_);
  return tray_creations_;
}

// An unlisted event name ends the whole test process, whichever thread emitted it. Listed events
// are stored both parsed and as the exact text.
void FakeShell::record(std::string target, std::string_view event, const JsonText& payload) {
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

void CapturingResolver::resolve(JsonText value) { settle(true, std::move(value)); }
void CapturingResolver::reject(JsonText error) { settle(false, std::move(error)); }

bool CapturingResolver::wait(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return cv_.wait_for(lock, timeout, [&] { return settled_; });
}

bool CapturingResolver::settled() const {
  std::lock_guard lock(mutex_);
  return settled_;
}

// False after a rejection but also before any answer, so check settled() or wait() first.
bool CapturingResolver::ok() const {
  std::lock_guard lock(mutex_);
  return ok_;
}

Json CapturingResolver::value() const {
  std::lock_guard lock(mutex_);
  return value_.value();
}

std::string CapturingResolver::text() const {
  std::lock_guard lock(mutex_);
  return value_.text;
}

int CapturingResolver::times() const {
  std::lock_guard lock(mutex_);
  return times_;
}

// The first answer wins and later ones only raise the count: resolve followed by reject leaves
// ok() true and times() at 2, which lets a test detect a double answer.
void CapturingResolver::settle(bool ok, JsonText v) {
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

}  // namespace vorlo::testing
