#pragma once
// The application shell as the core sees it: windows with web views, the command bridge, events,
// managed state, the runtime and the platform services. The GTK shell implements it for the real
// application; tests use the in-process fake shell (tests/support/fake_shell.hpp).
//
// Threads: unless a member says otherwise it may be called from any thread; window and service
// operations are carried to the main thread by the implementation, which waits for their answer.

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/expected.hpp"
#include "shell/runtime.hpp"
#include "shell/state.hpp"
#include "window_options.hpp"

namespace vorlo::shell {

// Values the core builds with members in ascending byte order (std::map objects).
using Json = nlohmann::json;
// Records serialised field by field keep their declared order.
using OrderedJson = nlohmann::ordered_json;

// A JSON value as the text that reaches a page. Invalid UTF-8 in strings is replaced, never thrown.
struct JsonText {
  std::string text = "null";

  JsonText() = default;
  JsonText(const Json& value) : text(value.dump(-1, ' ', false, Json::error_handler_t::replace)) {}
  JsonText(const OrderedJson& value) : text(value.dump(-1, ' ', false, OrderedJson::error_handler_t::replace)) {}
  static JsonText raw(std::string text) {
    JsonText t;
    t.text = std::move(text);
    return t;
  }
  // The value, with members in byte order (for tests and for reading back).
  Json value() const { return Json::parse(text, nullptr, false); }
  OrderedJson ordered() const { return OrderedJson::parse(text, nullptr, false); }
  bool operator==(const JsonText&) const = default;
};

// Failures of the shell and its services carry the platform's text; the core wraps it.
template <class T>
using Outcome = Expected<T, std::string>;

// Answers one page call exactly once. Any thread.
class Resolver {
 public:
  virtual ~Resolver() = default;
  virtual void resolve(JsonText value) = 0;
  // `error` is the JSON form of an ApiError, or a JSON string (the shell's own argument and name errors).
  virtual void reject(JsonText error) = 0;
};

// Member names that an object repeats, in the order of the text; the parsed object keeps only
// the last value of each.
using RepeatedFields = std::map<std::string, std::vector<std::string>, std::less<>>;

// One call of a command by a page, as the bridge delivers it.
struct Call {
  std::string command;
  Json args = Json::object();
  std::string window;  // label of the calling window
  std::shared_ptr<Resolver> resolver;
  // Of each argument whose value is an object, by the argument's key.
  RepeatedFields repeated_fields = {};
};

// What a window is made with; the configuration describes the main window in the same terms.
using WindowOptions = config::WindowOptions;

// The two moments of a page load that the shell reports to the core's page-load hook.
enum class PageLoadEvent { Started, Finished };

class Window {
 public:
  virtual ~Window() = default;
  virtual std::string label() const = 0;
  virtual Outcome<void> show() = 0;
  virtual Outcome<void> hide() = 0;
  virtual Outcome<void> set_focus() = 0;
  virtual Outcome<void> unminimize() = 0;
  virtual Outcome<void> close() = 0;    // as the close button would
  virtual Outcome<void> destroy() = 0;  // at once, no close request
  virtual Outcome<bool> is_visible() = 0;
  virtual Outcome<std::pair<int, int>> outer_size() = 0;
  virtual Outcome<void> set_position(int x, int y) = 0;
};

// The CLIPBOARD selection as text.
class Clipboard {
 public:
  virtual ~Clipboard() = default;
  virtual Outcome<std::optional<std::string>> read_text() = 0;
  virtual Outcome<void> write_text(const std::string& text) = 0;
  // Leaves the clipboard without contents (no text at all, not an empty text).
  virtual Outcome<void> clear() = 0;
};

struct FileFilter {
  std::string label;
  std::vector<std::string> extensions;  // without the dot
};

struct SaveDialogOptions {
  std::string default_name;
  std::vector<FileFilter> filters;
};

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // Blocks until the user answers; the chosen local path, or none when cancelled. A location that
  // is not a local path is an error naming it. Call it from the blocking pool, never from the
  // main thread.
  virtual Outcome<std::optional<std::string>> save_file(const SaveDialogOptions& options) = 0;
};

class Notifier {
 public:
  virtual ~Notifier() = default;
  // Shows a system notification; does not wait for it.
  virtual Outcome<void> show(const std::string& title, const std::string& body) = 0;
};

class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  using Done = std::function<void(Outcome<void>)>;
  // Starts the desktop's default handler for the URL and returns at once, without waiting for
  // it; `done` gets the launcher's outcome once it has exited (exactly once, on any thread).
  virtual void open(const std::string& url, Done done) = 0;
};

// The status icon with its menu. Items without an id are separators.
struct TrayMenuItem {
  std::string id;
  std::string text;
};
using TrayMenu = std::vector<TrayMenuItem>;

struct TrayRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// One event of the icon, in physical pixels of the screen.
struct TrayIconEvent {
  enum class Kind { Click, DoubleClick, Enter, Move, Leave };
  enum class Button { Left, Right, Middle };
  Kind kind = Kind::Click;
  Button button = Button::Left;
  bool released = false;  // clicks: the button went up
  TrayRect rect;          // the icon's rectangle
};

struct TrayIconOptions {
  std::string id;
  std::string tooltip;
  bool default_window_icon = true;  // the configuration's window icon as the image
  bool menu_on_left_click = false;
  TrayMenu menu;
  // Both run on the main thread.
  std::function<void(const std::string& item_id)> on_menu;
  std::function<void(const TrayIconEvent&)> on_event;
};

class TrayIcon {
 public:
  virtual ~TrayIcon() = default;
  // Gives the icon this menu; the icon, tooltip and handlers stay. A menu of the same entries
  // (ids, in the same order) only changes the texts that differ: each entry keeps its identity
  // on the desktop, so a click already on its way still finds it. Any other menu replaces the
  // whole one.
  virtual Outcome<void> set_menu(const TrayMenu& menu) = 0;
};

// Every event the core emits to the pages. A page may emit events of its own to other pages, but
// never under one of these names: the main page could not tell such an event from the core's.
inline constexpr std::array<std::string_view, 15> kCoreEvents = {
    "session:changed", "session:email_pending", "session:lost",       "lock:locked",   "lock:idle_warning",
    "ws:state",        "ws:balances",           "ws:deposit_address", "ws:inbox",      "net:connectivity",
    "update:progress", "tray:navigate",         "tray:lock",          "tray:snapshot", "deeplink:open",
};
inline bool is_core_event(std::string_view name) {
  return std::find(kCoreEvents.begin(), kCoreEvents.end(), name) != kCoreEvents.end();
}

class Shell {
 public:
  virtual ~Shell() = default;

  virtual Runtime& runtime() = 0;
  virtual StateRegistry& state() = 0;

  // Sends an event to the pages of every window. The core emits only the names of kCoreEvents.
  virtual void emit(std::string_view event, const JsonText& payload) = 0;
  // Sends an event to the pages of the windows with this label only.
  virtual void emit_to(std::string_view label, std::string_view event, const JsonText& payload) = 0;

  // Native listeners of shell events (e.g. "deep-link://new-url"). The handler runs on the main thread.
  virtual void listen_native(std::string_view event, std::function<void(const Json&)> handler) = 0;

  virtual std::shared_ptr<Window> window(std::string_view label) = 0;
  virtual Outcome<std::shared_ptr<Window>> create_window(const WindowOptions& options) = 0;

  // Queues `fn` to run on the main thread.
  virtual void post_to_main(std::function<void()> fn) = 0;

  // Ends the event loop in an orderly way; the process exits with `code`.
  virtual void exit(int code) = 0;
  // Runs `fn` on the main thread once the event loop has ended and the runtime has stopped, before
  // the process exits or starts again; hooks run in the order they were added.
  virtual void on_exit(std::function<void()> fn) = 0;
  // Ends the event loop like exit(0), runs the exit clean-up and starts the application again
  // from its installed executable with `args` (without the program name); the current process
  // ends.
  virtual void restart(std::vector<std::string> args) = 0;

  virtual Clipboard& clipboard() = 0;
  virtual Dialogs& dialogs() = 0;
  virtual Notifier& notifier() = 0;
  virtual UrlOpener& url_opener() = 0;

  // Checks a menu before it is shown: every item id is unique.
  virtual Outcome<TrayMenu> new_tray_menu(TrayMenu items) = 0;
  // Creates the status icon; it lives until the process ends.
  virtual Outcome<std::shared_ptr<TrayIcon>> create_tray_icon(const TrayIconOptions& options) = 0;
};

// Unminimises, shows and focuses the window "main" when it exists; each result is ignored. The
// single instance, `window_show_main`, the tray and deep links bring the wallet forward so.
void show_main_window(Shell& shell);

}  // namespace vorlo::shell
