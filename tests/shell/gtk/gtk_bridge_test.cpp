// Runs the real GTK shell under a display (CTest starts it with xvfb-run) on a fixture page whose
// script calls commands, listens to events and reports what it saw through a harness command.

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <fcntl.h>
#include <signal.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "app/app.hpp"
#include "log/log.hpp"
#include "shell/gtk/detail/gtk_shell.hpp"
#include "shell/gtk/detail/tray.hpp"
#include "shell/gtk/gtk.hpp"
#include "temp_home.hpp"

namespace vorlo::config {
AssetTable bridge_fixture_assets();
}

namespace vorlo::shell::gtk {
namespace {

using ipc::Answer;

// Bounds that only catch a hang: on a loaded two-core machine a page load under the sanitizers can
// take many times its usual second. A run's bound is longer than any one wait in it.
constexpr std::chrono::seconds kWait{120};
constexpr std::chrono::seconds kRunLimit{240};

bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return done();
}

// The web processes this process started (the windows share one), directly or, sandboxed, under
// bubblewrap.
std::vector<pid_t> web_processes() {
  struct Entry {
    pid_t parent;
    bool web;
  };
  std::map<pid_t, Entry> all;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;  // self, thread-self...
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // pid (comm) state ppid ...
    auto close = line.rfind(')');
    auto open = line.find('(');
    if (close == std::string::npos || open == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    pid_t ppid = 0;
    rest >> state >> ppid;
    all[static_cast<pid_t>(std::stoi(name))] = {
        ppid, line.substr(open + 1, close - open - 1).rfind("WebKitWebProces", 0) == 0};
  }
  std::vector<pid_t> found;
  for (const auto& [pid, entry] : all) {
    if (!entry.web) continue;
    for (pid_t up = entry.parent; up > 1 && all.contains(up); up = all[up].parent) {
      if (up == ::getpid()) {
        found.push_back(pid);
        break;
      }
    }
  }
  return found;
}

// `name`'s value in the environment of this process's web process: "(unset)" when it has none,
// "(no web process)" when none runs.
std::string web_process_variable(const std::string& name) {
  for (pid_t pid : web_processes()) {
    std::ifstream environ("/proc/" + std::to_string(pid) + "/environ");
    for (std::string entry; std::getline(environ, entry, '\0');) {
      if (entry.starts_with(name + "=")) return entry.substr(name.size() + 1);
    }
    return "(unset)";
  }
  return "(no web process)";
}

// Ends the shell if the page never reports, so a broken bridge fails instead of hanging.
class Deadline {
 public:
  Deadline(Shell& shell, std::chrono::seconds limit)
      : thread_([this, &shell, limit] {
          std::unique_lock lock(mutex_);
          if (!cv_.wait_for(lock, limit, [this] { return done_; })) shell.exit(3);
        }) {}
  ~Deadline() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool done_ = false;
  std::thread thread_;
};

struct Reports {
  std::mutex mutex;
  std::map<std::string, Json> by_window;
};

// A row whose body needs the calling window, which a table's bodies never see: its own binder.
ipc::Command window_row(std::string_view name, std::function<Answer(Shell&, const Call&)> body) {
  return {name, ipc::Binder<ipc::HandlerFn>([body](const Call& call) -> Expected<ipc::HandlerFn, ipc::Rejection> {
            return ipc::HandlerFn([body, call](Shell& shell) { return body(shell, call); });
          })};
}

ipc::CommandTable harness_commands(Reports& reports) {
  std::vector<ipc::Command> t;
  t.push_back(ipc::handler("test_echo", ipc::takes(ipc::text_arg("text")), ipc::Windows::any(),
                           [](Shell&, std::string text) -> Answer { return JsonText(Json(text)); }));
  t.push_back(ipc::handler("test_fail", {}, ipc::Windows::any(), [](Shell&) -> Answer {
    return fail(ipc::reject(ipc_error_from_message("test failure")));
  }));
  t.push_back(ipc::task("test_emit", {}, ipc::Windows::any(), [](Shell& shell) -> Task<Answer> {
    shell.emit("test:ping", JsonText(Json{{"n", 1}, {"text", "\xff"}}));
    // Not JSON: it must reach the page as null, never as script.
    shell.emit("test:raw", JsonText::raw("1);window.__PWNED__=true;("));
    co_return JsonText();
  }));
  t.push_back(window_row("test_report", [&reports](Shell& shell, const Call& call) -> Answer {
                 {
                   std::lock_guard lock(reports.mutex);
                   reports.by_window[call.window] = call.args.value("report", Json());
                 }
                 if (call.window == "main") {
                   // Then the compact window: its page reports and closes itself.
                   WindowOptions o;
                   o.label = "receive-compact";
                   o.url = "index.html?win=receive-compact";
                   o.title = "Receive";
                   o.width = 380;
                   o.height = 600;
                   o.always_on_top = true;
                   o.init_script = R"(window.__VORLO_COMPACT__ = {"currency":"usdt","ticker":"USDT","network":"TRC-20","address":"T1"};)";
                   auto w = shell.create_window(o);
                   if (!w.ok()) shell.exit(4);
                 }
                 return JsonText();
               }));
  return ipc::CommandTable(std::move(t));
}

// Connects to the first instance's socket as a second launch would.
bool hand_over(const std::filesystem::path& socket, const std::string& message) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, socket.c_str(), sizeof addr.sun_path - 1);
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
            ::send(fd, message.data(), message.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(message.size());
  ::close(fd);
  return ok;
}

// Second launches, the platform services and window operations from other threads.
// A notification server on the session bus: it answers what libnotify asks and keeps what it
// was shown.
class FakeNotifications {
 public:
  FakeNotifications() {
    static const char* kXml = R"(<node><interface name="org.freedesktop.Notifications">
      <method name="Notify"><arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
        <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
        <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/></method>
      <method name="GetServerInformation"><arg type="s" direction="out"/><arg type="s" direction="out"/>
        <arg type="s" direction="out"/><arg type="s" direction="out"/></method>
      <method name="GetCapabilities"><arg type="as" direction="out"/></method>
      </interface></node>)";
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kXml, nullptr);
    conn_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    static const GDBusInterfaceVTable vtable = {&FakeNotifications::call_cb, nullptr, nullptr, {}};
    if (conn_) {
      g_dbus_connection_register_object(conn_, "/org/freedesktop/Notifications", info->interfaces[0], &vtable, this,
                                        nullptr, nullptr);
      owner_ = g_bus_own_name_on_connection(conn_, "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_NONE,
                                            nullptr, nullptr, nullptr, nullptr);
    }
    g_dbus_node_info_unref(info);
  }
  ~FakeNotifications() {
    if (owner_) g_bus_unown_name(owner_);
    if (conn_) g_object_unref(conn_);
  }
  // "app name|summary|body" of each notification shown so far.
  std::vector<std::string> shown() {
    std::lock_guard lock(mutex_);
    return shown_;
  }

 private:
  static void call_cb(GDBusConnection*, const char*, const char*, const char*, const char* method, GVariant* params,
                      GDBusMethodInvocation* invocation, gpointer self) {
    if (std::strcmp(method, "GetServerInformation") == 0) {
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(ssss)", "fake", "vorlo", "1", "1.2"));
      return;
    }
    if (std::strcmp(method, "GetCapabilities") == 0) {
      g_dbus_method_invocation_return_value(invocation, g_variant_new_parsed("(@as ['body'],)"));
      return;
    }
    const char *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
    guint32 replaces = 0;
    g_variant_get_child(params, 0, "&s", &app);
    g_variant_get_child(params, 1, "u", &replaces);
    g_variant_get_child(params, 2, "&s", &icon);
    g_variant_get_child(params, 3, "&s", &summary);
    g_variant_get_child(params, 4, "&s", &body);
    auto* me = static_cast<FakeNotifications*>(self);
    {
      std::lock_guard lock(me->mutex_);
      me->shown_.push_back(std::string(app) + "|" + summary + "|" + body);
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", 1u));
  }

  GDBusConnection* conn_ = nullptr;
  guint owner_ = 0;
  std::mutex mutex_;
  std::vector<std::string> shown_;
};

TEST(GtkShell, SecondLaunchAndServices) {
  testing::TempHome home;
  FakeNotifications notifications;
  // A launcher that stays a second in the foreground, notes its argument and fails for one URL.
  const auto bin = home.root() / "bin";
  std::filesystem::create_directories(bin);
  std::ofstream(bin / "xdg-open") << "#!/bin/sh\nsleep 1\nprintf '%s\\n%s\\n' \"$1\" \"${JSC_numberOfGCMarkers-(unset)}\""
                                     " > \"$(dirname \"$0\")/opened\"\n"
                                     "[ \"$1\" = https://fail.example/ ] && exit 3\nexit 0\n";
  std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
  home.set("PATH", bin.string() + ":" + std::getenv("PATH"));
  auto config = config::build_app_config();
  config.assets = config::bridge_fixture_assets();
  std::mutex mutex;
  std::vector<std::string> second_args;
  std::string second_cwd;
  Json links_seen = Json::array();
  Json results = Json::object();

  // A saved state is restored; values of the wrong type are ignored.
  std::filesystem::create_directories(home.data_dir());
  std::ofstream(home.data_dir() / ".window-state.json")
      << R"({"main":{"width":1100,"height":700,"x":"left","maximized":false,"visible":true,"decorated":true,"fullscreen":false},"tray":{"visible":false}})";

  Builder builder;
  builder
      .plugin(window_state(home.data_dir() / ".window-state.json"))
      .plugin(single_instance([&](Shell&, const std::vector<std::string>& args, const std::string& cwd) {
        std::lock_guard lock(mutex);
        second_args = args;
        second_cwd = cwd;
      }))
      .plugin(deep_links())
      .plugin(clipboard())
      .plugin(dialogs())
      .setup([&](Shell& shell) -> Expected<void, std::string> {
        shell.listen_native("deep-link://new-url", [&](const Json& links) {
          std::lock_guard lock(mutex);
          links_seen.push_back(links);
        });
        return {};
      })
      .on_page_load([&](Shell& shell, const std::string& label, PageLoad event) {
        if (label != "main" || event != PageLoad::Finished) return;
        std::thread([&shell, &home, &mutex, &results, &links_seen, &notifications, bin] {
          Json r;
          r["clipboard_write"] = shell.clipboard().write_text("copied é").ok();
          auto read = shell.clipboard().read_text();
          r["clipboard_read"] = read.ok() && read.value() ? Json(*read.value()) : Json();
          // Cleared, the clipboard holds no text at all rather than an empty one.
          r["clipboard_clear"] = shell.clipboard().clear().ok();
          auto after_clear = shell.clipboard().read_text();
          r["clipboard_after_clear"] = after_clear.ok() && after_clear.value() ? Json(*after_clear.value()) : Json("none");

          // libnotify is opened by the first notification; the server is told from the blocking pool.
          r["notify"] = shell.notifier().show("Received", "0.5 BTC").ok();
          r["web_engine_markers"] = web_process_variable("JSC_numberOfGCMarkers");
          (void)wait_until([&notifications] { return !notifications.shown().empty(); }, kWait);

          // The launcher runs while the main loop goes on; its outcome comes when it exits.
          for (const char* url : {"https://ok.example/", "https://fail.example/"}) {
            std::filesystem::remove(bin / "opened");
            auto outcome = std::make_shared<std::promise<Outcome<void>>>();
            auto exited = outcome->get_future();
            shell.post_to_main([&shell, url, outcome] {
              shell.url_opener().open(url, [outcome](Outcome<void> o) { outcome->set_value(std::move(o)); });
            });
            auto main_window = shell.window("main");
            bool main_answered = main_window && main_window->is_visible().ok();
            r[std::string("opener_free_") + url] = main_answered && !std::filesystem::exists(bin / "opened");
            if (exited.wait_for(kWait) == std::future_status::ready) {
              auto o = exited.get();
              r[std::string("opener_") + url] = o.ok() ? Json("ok") : Json(o.error());
            }
            std::ifstream noted(bin / "opened");
            std::string arg;
            std::getline(noted, arg);
            r[std::string("opener_arg_") + url] = arg;
            std::getline(noted, arg);
            r[std::string("opener_engine_") + url] = arg;
          }
          auto main = shell.window("main");
          r["main_visible"] = main && main->is_visible().ok() && main->is_visible().value();
          auto size = main ? main->outer_size() : Outcome<std::pair<int, int>>(fail(std::string("none")));
          r["main_width"] = size.ok() ? size.value().first : 0;
          r["missing_window"] = shell.window("nope") == nullptr;
          r["duplicate"] = shell.create_window(WindowOptions{.label = "main"}).ok();
          r["handed_over"] = hand_over(home.root() / "run" / "com.vorlo.wallet.desktop.instance",
                                       R"({"args":["--flag","VorloWallet://pay?to=x","https://x","vorlowallet"],"cwd":"/somewhere"})");
          (void)wait_until(
              [&mutex, &links_seen] {
                std::lock_guard lock(mutex);
                return links_seen.size() >= 2;
              },
              kWait);
          {
            std::lock_guard lock(mutex);
            results = r;
          }
          shell.exit(7);
        }).detach();
      });
  auto app = builder.build(std::move(config), {"VORLOWALLET://own"});
  ASSERT_TRUE(app.ok()) << app.error();
  int code;
  {
    Deadline deadline(app.value()->shell(), kRunLimit);
    code = app.value()->run();
  }
  EXPECT_EQ(code, 7);
  std::lock_guard lock(mutex);
  EXPECT_EQ(results["clipboard_write"], true);
  EXPECT_EQ(results["clipboard_read"], "copied é");
  EXPECT_EQ(results["clipboard_clear"], true);
  EXPECT_EQ(results["clipboard_after_clear"], "none");
  EXPECT_EQ(results["notify"], true);
  EXPECT_EQ(notifications.shown(), std::vector<std::string>{config::build_app_config().product_name + "|Received|0.5 BTC"});
  EXPECT_EQ(results["opener_free_https://ok.example/"], true);
  EXPECT_EQ(results["opener_https://ok.example/"], "ok");
  EXPECT_EQ(results["opener_arg_https://ok.example/"], "https://ok.example/");
  // The web process runs with the engine's options; what the opener starts does not.
  EXPECT_EQ(results["web_engine_markers"], "2");
  EXPECT_EQ(results["opener_engine_https://ok.example/"], "(unset)");
  EXPECT_EQ(results["opener_free_https://fail.example/"], true);
  EXPECT_EQ(results["opener_https://fail.example/"], "Child process exited with code 3");
  EXPECT_EQ(results["main_visible"], true);
  EXPECT_EQ(results["main_width"], 1100);
  EXPECT_EQ(results["missing_window"], true);
  EXPECT_EQ(results["duplicate"], false);
  EXPECT_EQ(results["handed_over"], true);
  EXPECT_EQ(second_args, (std::vector<std::string>{"--flag", "VorloWallet://pay?to=x", "https://x", "vorlowallet"}));
  EXPECT_EQ(second_cwd, "/somewhere");
  // This launch's own link once the loop runs, then the second launch's; the scheme in any case.
  EXPECT_EQ(links_seen, Json::array({Json::array({"VORLOWALLET://own"}), Json::array({"VorloWallet://pay?to=x"})}));
  // The state is saved on exit next to what other windows left there.
  std::ifstream saved(home.data_dir() / ".window-state.json");
  Json states = Json::parse(saved, nullptr, false);
  EXPECT_EQ(states["main"]["width"], 1100);
  EXPECT_EQ(states["main"]["height"], 700);
  EXPECT_EQ(states["main"]["visible"], true);
  EXPECT_EQ(states["tray"], (Json{{"visible", false}}));
  // The socket goes with the first instance.
  EXPECT_FALSE(std::filesystem::exists(home.root() / "run" / "com.vorlo.wallet.desktop.instance"));
}

TEST(GtkShell, PageBridgeEndToEnd) {
  testing::TempHome home;
  auto config = config::build_app_config();
  config.assets = config::bridge_fixture_assets();
  Reports reports;
  auto harness = harness_commands(reports);
  bool compact_closed = false;

  Builder builder;
  builder.plugin(window_state(home.data_dir() / ".window-state.json"))
      .plugin(deep_links())
      .setup([](Shell& shell) { return app::setup_app(shell, app::SetupCaptures{}); })
      .on_page_load([&](Shell& shell, const std::string& label, PageLoad event) {
        if (label == "main" && event == PageLoad::Finished) {
          // When the compact window is gone after its report, the run is complete.
          std::thread([&shell, &reports, &compact_closed] {
            for (auto until = std::chrono::steady_clock::now() + kWait; std::chrono::steady_clock::now() < until;) {
              std::this_thread::sleep_for(std::chrono::milliseconds(25));
              bool reported;
              {
                std::lock_guard lock(reports.mutex);
                reported = reports.by_window.count("receive-compact") > 0;
              }
              if (reported && !shell.window("receive-compact")) {
                compact_closed = true;
                break;
              }
            }
            shell.exit(0);
          }).detach();
        }
      })
      .invoke_handler([&harness](Shell& shell, Call call) {
        if (harness.find(call.command)) return ipc::invoke_handler(shell, harness, std::move(call));
        return ipc::invoke_handler(shell, app::command_table(), std::move(call));
      });
  auto app = builder.build(std::move(config), {});
  ASSERT_TRUE(app.ok()) << app.error();
  int code;
  {
    Deadline deadline(app.value()->shell(), kRunLimit);
    code = app.value()->run();
  }
  ASSERT_EQ(code, 0);
  EXPECT_TRUE(compact_closed);

  Json main = reports.by_window["main"];
  ASSERT_TRUE(main.is_object()) << main.dump();
  ASSERT_FALSE(main.contains("crash")) << main["crash"];
  EXPECT_EQ(main["label"], "main");
  EXPECT_EQ(main["frozen"], true);

  EXPECT_EQ(main["appInfo"]["ok"], true);
  EXPECT_EQ(main["appInfo"]["value"]["version"], "0.1.6");
  EXPECT_EQ(main["appInfo"]["value"]["platform"], "linux");

  EXPECT_EQ(main["unknown"], (Json{{"ok", false}, {"error", "Command no_such_command not found"}}));
  EXPECT_EQ(main["badArg"]["error"],
            "invalid args `text` for command `test_echo`: invalid type: integer `5`, expected a string");
  EXPECT_EQ(main["missingArg"]["error"],
            "invalid args `text` for command `test_echo`: command test_echo missing required key text");
  EXPECT_EQ(main["echo"], (Json{{"ok", true}, {"value", "h\u00e9llo \u2028"}}));
  EXPECT_EQ(main["apiError"]["error"], (Json{{"codes", Json::array()}, {"kind", "bridge"}, {"message", "test failure"}}));

  // Access control of the shell's own commands.
  EXPECT_EQ(main["closeMain"]["ok"], false);
  EXPECT_EQ(main["closeMain"]["error"], "window.close not allowed on window \"main\"");
  EXPECT_EQ(main["notGranted"]["ok"], false);
  EXPECT_TRUE(main["notGranted"]["error"].is_string());
  EXPECT_EQ(main["badEvent"]["ok"], false);

  // One delivery before unlisten, none after; the envelope names the event and the listener.
  ASSERT_EQ(main["events"].size(), 1u) << main["events"].dump();
  const Json& e = main["events"][0];
  EXPECT_EQ(e["event"], "test:ping");
  EXPECT_EQ(e["id"], main["listenerId"]);
  EXPECT_EQ(e["payload"], (Json{{"n", 1}, {"text", "\xEF\xBF\xBD"}}));
  EXPECT_EQ(main["pageEmit"], Json::array({Json{{"from", "page"}}}));
  EXPECT_EQ(main["forgedEmit"],
            (Json{{"ok", false},
                  {"error", "invalid args `event` for command `emit`: `session:lost` is an event of the application "
                            "itself; a page cannot emit it"}}));
  EXPECT_EQ(main["forgedSeen"], Json::array());
  EXPECT_EQ(main["raw"], Json::array({nullptr, nullptr}));
  EXPECT_EQ(main["pwned"], false);

  // The policy holds: no eval, no inline script; the module and the style sheet loaded.
  EXPECT_EQ(main["eval"], "blocked");
  EXPECT_EQ(main["inlineRan"], false);
  EXPECT_EQ(main["css"], "loaded");

  Json compact = reports.by_window["receive-compact"];
  EXPECT_EQ(compact["label"], "receive-compact");
  EXPECT_EQ(compact["compact"]["address"], "T1");
  EXPECT_EQ(compact["forgedEmitTo"]["ok"], false);
  EXPECT_EQ(compact["forgedEmitTo"]["error"],
            "invalid args `event` for command `emit_to`: `deeplink:open` is an event of the application itself; a page "
            "cannot emit it");

  // Window state was kept for both windows.
  EXPECT_TRUE(std::filesystem::exists(home.data_dir() / ".window-state.json"));
}

// Loads of the fixture page in "loads" mode, by window, with what each load saw injected.
struct Loads {
  std::mutex mutex;
  std::map<std::string, std::vector<Json>> by_window;
  std::size_t count(const std::string& label) {
    std::lock_guard lock(mutex);
    return by_window[label].size();
  }
};

ipc::CommandTable load_commands(Loads& loads) {
  std::vector<ipc::Command> t;
  t.push_back(window_row("test_loaded", [&loads](Shell&, const Call& call) -> Answer {
                 std::lock_guard lock(loads.mutex);
                 loads.by_window[call.window].push_back(call.args.value("compact", Json()));
                 return JsonText();
               }));
  return ipc::CommandTable(std::move(t));
}

// The popover and the compact window as the core opens them, on the fixture page in "loads" mode.
void open_secondary_windows(Shell& shell) {
  WindowOptions popover;
  popover.label = "tray";
  popover.url = "index.html?win=tray&probe=loads";
  popover.visible = false;
  popover.decorations = false;
  ASSERT_TRUE(shell.create_window(popover).ok());
  WindowOptions compact;
  compact.label = "receive-compact";
  compact.url = "index.html?win=receive-compact&probe=loads";
  compact.init_script = R"(window.__VORLO_COMPACT__ = {"currency":"usdt","ticker":"USDT","network":"TRC-20","address":"T1"};)";
  ASSERT_TRUE(shell.create_window(compact).ok());
}

// The web processes this process started, ended as a crash would.
int kill_web_processes() {
  int killed = 0;
  for (pid_t pid : web_processes()) {
    if (::kill(pid, SIGKILL) == 0) ++killed;
  }
  return killed;
}

Builder loads_builder(testing::TempHome& home, ipc::CommandTable& commands) {
  Builder builder;
  builder.plugin(window_state(home.data_dir() / ".window-state.json"))
      .invoke_handler([&commands](Shell& shell, Call call) { return ipc::invoke_handler(shell, commands, std::move(call)); });
  return builder;
}

// Builds the application on the fixture page in "loads" mode and runs it; its exit code, 3 when
// it was still running at `limit`, -1 when it could not be built.
int run_loads_app(Builder& builder, std::chrono::seconds limit) {
  auto config = config::build_app_config();
  config.assets = config::bridge_fixture_assets();
  config.main_window.url = "index.html?probe=loads";
  auto app = builder.build(std::move(config), {});
  EXPECT_TRUE(app.ok()) << app.error();
  if (!app.ok()) return -1;
  Deadline deadline(app.value()->shell(), limit);
  return app.value()->run();
}

// A crashed web process: every window's page comes back (the compact one with its arguments);
// the third crash within a minute asks the user instead, and "Try again" brings them back.
TEST(GtkShell, WebProcessCrashReloadsEveryWindowThenAsks) {
  testing::TempHome home;
  Loads loads;
  auto commands = load_commands(loads);
  log::Capture capture;
  Json results = Json::object();
  auto builder = loads_builder(home, commands);
  builder.setup([&](Shell& shell) -> Expected<void, std::string> {
    std::thread([&shell, &loads, &results] {
      Json r;
      auto all_loaded = [&](std::size_t n) {
        return [&loads, n] { return loads.count("main") >= n && loads.count("tray") >= n && loads.count("receive-compact") >= n; };
      };
      r["first"] = wait_until([&] { return loads.count("main") >= 1; }, kWait);
      open_secondary_windows(shell);
      r["all_once"] = wait_until(all_loaded(1), kWait);
      for (int crash = 2; crash <= 3; ++crash) {
        r["killed"].push_back(kill_web_processes());
        r["reloaded"].push_back(wait_until(all_loaded(crash), kWait));
      }
      auto& gtk = static_cast<detail::GtkShell&>(shell);
      auto asking = [&gtk] {
        auto d = gtk.on_main([&gtk] { return gtk.crash_dialog() != nullptr; });
        return d.ok() && d.value();
      };
      r["killed"].push_back(kill_web_processes());
      r["asked"] = wait_until(asking, kWait);
      std::this_thread::sleep_for(std::chrono::seconds(1));
      r["main_loads_while_asking"] = loads.count("main");
      (void)gtk.on_main([&gtk] {
        if (GtkDialog* d = gtk.crash_dialog()) gtk_dialog_response(d, 1);  // "Try again"
      });
      r["after_try_again"] = wait_until(all_loaded(4), kWait);
      r["dialog_gone"] = !asking();
      {
        std::lock_guard lock(loads.mutex);
        r["compact_loads"] = loads.by_window["receive-compact"];
      }
      results = r;
      shell.exit(0);
    }).detach();
    return {};
  });
  EXPECT_EQ(run_loads_app(builder, 3 * kRunLimit), 0);
  EXPECT_EQ(results["first"], true);
  EXPECT_EQ(results["all_once"], true);
  EXPECT_EQ(results["killed"], Json::array({1, 1, 1}));
  EXPECT_EQ(results["reloaded"], Json::array({true, true}));
  EXPECT_EQ(results["asked"], true);
  EXPECT_EQ(results["main_loads_while_asking"], 3);
  EXPECT_EQ(results["after_try_again"], true);
  EXPECT_EQ(results["dialog_gone"], true);
  const Json compact_args = {{"address", "T1"}, {"currency", "usdt"}, {"network", "TRC-20"}, {"ticker", "USDT"}};
  ASSERT_EQ(results["compact_loads"].size(), 4u);
  for (const auto& seen : results["compact_loads"]) EXPECT_EQ(seen, compact_args);
  // One ERROR line per window and crash, with the reason.
  auto lines = capture.find("web süreci sonlandı");
  EXPECT_EQ(lines.size(), 9u);
  for (const auto& line : lines) {
    EXPECT_EQ(line.level, log::Level::Error);
    ASSERT_TRUE(line.field("reason"));
    EXPECT_EQ(*line.field("reason"), "crashed");
  }
  EXPECT_EQ(capture.count("web süreci art arda çöktü; sayfalar yeniden yüklenmiyor"), 1u);
}

// What the page's web process sees of this user's files: its mount namespace against ours, and
// through it (its /proc/PID/root) the data folder with prefs.json, the log folder and the keyring's
// socket folder; and whether the keyring's service is reachable on the buses it is given. Looks
// while the fixture page is loaded, then ends the run.
struct WebProcessView {
  bool loaded = false;
  int web_processes = 0;
  bool own_mount_namespace = false;
  bool sees_system = false;  // a control: its root is readable from here
  std::vector<std::string> visible;  // of the files below
  bool secrets_on_bus = false;  // a control: the keyring's name is owned on the session bus
  int bus_proxies = 0;          // the filtered buses WebKit gives its sandboxed web process
  bool secrets_through_proxy = false;
  // Another program's cache file, through the web process's root; and its own cache folder.
  bool other_cache_readable = false;
  bool other_cache_writable = false;
  bool own_cache_visible = false;
  // The mount points inside it (fontconfig's folder, which WebKit binds by name: the page cannot
  // swap a mount point for a link); and whether links a page left there at an earlier run were
  // followed.
  std::vector<std::string> cache_mounts;
  bool planted_link_followed = false;
};

std::string reason_of(const log::Record& line) {
  const std::string* reason = line.field("reason");
  return reason ? *reason : "(no reason)";
}

WebProcessView look_from_web_process(testing::TempHome& home) {
  // What a user's session holds there: the preferences with the unresolved sends, a day's log,
  // the keyring daemon's socket.
  std::filesystem::create_directories(home.data_dir());
  std::ofstream(home.data_dir() / "prefs.json") << R"({"pendingSends":"[]"})";
  std::filesystem::create_directories(home.log_dir());
  std::ofstream(home.log_dir() / "vorlo-wallet-desktop.log.2026-01-01") << "line\n";
  const auto keyring = home.root() / "run" / "keyring";
  std::filesystem::create_directories(keyring);
  std::ofstream(keyring / "control") << "";
  // Another program's cache, beside the one this application keeps.
  const auto other_cache = home.root() / "cache" / "other-program" / "shaders.bin";
  std::filesystem::create_directories(other_cache.parent_path());
  std::ofstream(other_cache) << "compiled";
  // What a compromised page could have left in its cache folder at an earlier run: links, at the
  // names WebKit binds, to a folder of the user's.
  const auto own_cache = home.root() / "cache" / "com.vorlo.wallet.desktop";
  const auto users_folder = home.root() / "Documents";
  std::filesystem::create_directories(users_folder);
  std::ofstream(users_folder / "wallet-backup.txt") << "words";
  std::filesystem::create_directories(own_cache);
  std::filesystem::create_directory_symlink(users_folder, own_cache / "fontconfig");
  std::filesystem::create_directory_symlink(users_folder, own_cache / "gstreamer-1.0");
  // The keyring's Secret Service on the session bus (its name is all the check needs).
  constexpr const char* kSecrets = "org.freedesktop.secrets";
  GDBusConnection* session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  const guint owner =
      session ? g_bus_own_name_on_connection(session, kSecrets, G_BUS_NAME_OWNER_FLAGS_NONE, nullptr, nullptr, nullptr,
                                             nullptr)
              : 0;

  Loads loads;
  auto commands = load_commands(loads);
  WebProcessView view;
  auto builder = loads_builder(home, commands);
  builder.setup([&](Shell& shell) -> Expected<void, std::string> {
    std::thread([&] {
      view.loaded = wait_until([&] { return loads.count("main") >= 1; }, kWait);
      auto pids = web_processes();
      view.web_processes = static_cast<int>(pids.size());
      if (!pids.empty()) {
        const std::string proc = "/proc/" + std::to_string(pids.front());
        std::error_code ec;
        view.own_mount_namespace =
            std::filesystem::read_symlink(proc + "/ns/mnt", ec) != std::filesystem::read_symlink("/proc/self/ns/mnt", ec);
        view.sees_system = std::filesystem::exists(proc + "/root/usr/lib", ec);
        for (const auto& path : {home.data_dir() / "prefs.json", home.data_dir(), home.log_dir(), keyring / "control",
                                 keyring}) {
          if (std::filesystem::exists(proc + "/root" + path.string(), ec)) view.visible.push_back(path.string());
        }
        const std::string seen_other = proc + "/root" + other_cache.string();
        view.other_cache_readable = std::ifstream(seen_other).good();
        const int fd = ::open(seen_other.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        view.other_cache_writable = fd >= 0;
        if (fd >= 0) ::close(fd);
        view.own_cache_visible = std::filesystem::is_directory(proc + "/root" + own_cache.string(), ec);
        std::ifstream mounts(proc + "/mountinfo");
        for (std::string line; std::getline(mounts, line);) {
          std::istringstream fields(line);
          std::string id, parent, device, root, mount_point;
          fields >> id >> parent >> device >> root >> mount_point;
          if (mount_point.starts_with(own_cache.string() + "/")) view.cache_mounts.push_back(mount_point);
        }
        std::sort(view.cache_mounts.begin(), view.cache_mounts.end());
        for (const auto& path : {users_folder / "wallet-backup.txt", own_cache / "fontconfig" / "wallet-backup.txt",
                                 own_cache / "gstreamer-1.0" / "wallet-backup.txt"}) {
          if (std::filesystem::exists(proc + "/root" + path.string(), ec)) view.planted_link_followed = true;
        }
      }
      view.secrets_on_bus =
          session && wait_until([&] { return detail::bus_name_has_owner(session, kSecrets); }, std::chrono::seconds(10));
      std::error_code ec;
      for (std::filesystem::directory_iterator it(home.root() / "run" / "webkitgtk", ec), end; !ec && it != end;
           it.increment(ec)) {
        if (!it->path().filename().string().starts_with("bus-proxy-")) continue;
        ++view.bus_proxies;
        GDBusConnection* proxied = g_dbus_connection_new_for_address_sync(
            ("unix:path=" + it->path().string()).c_str(),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        if (proxied && detail::bus_name_has_owner(proxied, kSecrets)) view.secrets_through_proxy = true;
        if (proxied) g_object_unref(proxied);
      }
      shell.exit(0);
    }).detach();
    return {};
  });
  EXPECT_EQ(run_loads_app(builder, kRunLimit), 0);
  if (owner) g_bus_unown_name(owner);
  if (session) g_object_unref(session);
  return view;
}

// The page's web process runs sandboxed: a mount namespace of its own in which none of the user's
// files of this application exist. Skipped, with bubblewrap's reason, where the machine cannot
// make the namespaces (the application then runs without the sandbox, as the next test shows).
TEST(GtkShell, WebProcessIsSandboxedAwayFromTheUsersFiles) {
  testing::TempHome home;
  log::Capture capture;
  WebProcessView view = look_from_web_process(home);
  for (const auto& line : capture.find("web süreçleri korumalı alan olmadan çalışıyor")) {
    GTEST_SKIP() << "this machine cannot sandbox the web process: " << reason_of(line);
  }
  ASSERT_TRUE(view.loaded);
  ASSERT_EQ(view.web_processes, 1);
  EXPECT_TRUE(view.own_mount_namespace);
  EXPECT_TRUE(view.sees_system);
  EXPECT_EQ(view.visible, std::vector<std::string>{});
  // Of the user's cache folder, only this application's own.
  EXPECT_FALSE(view.other_cache_readable);
  EXPECT_FALSE(view.other_cache_writable);
  EXPECT_TRUE(view.own_cache_visible);
  const std::string own_cache = (home.root() / "cache" / "com.vorlo.wallet.desktop").string();
  EXPECT_EQ(view.cache_mounts, std::vector<std::string>{own_cache + "/fontconfig"});
  EXPECT_FALSE(view.planted_link_followed);
  // Its D-Bus is WebKit's filtered proxy, on which the keyring's service does not exist.
  EXPECT_TRUE(view.secrets_on_bus);
  EXPECT_GE(view.bus_proxies, 1);
  EXPECT_FALSE(view.secrets_through_proxy);
  EXPECT_EQ(capture.count("web süreçleri korumalı alanda çalışıyor"), 1u);
}

// Where no namespace can be made (CTest runs this under tests/shell/without_namespaces.sh), the
// page still loads, unsandboxed as before, and the log says why, once.
TEST(GtkShell, WithoutNamespacesThePageRunsUnsandboxed) {
  testing::TempHome home;
  log::Capture capture;
  WebProcessView view = look_from_web_process(home);
  auto off = capture.find("web süreçleri korumalı alan olmadan çalışıyor");
  if (capture.count("web süreçleri korumalı alanda çalışıyor") == 1) {
    GTEST_SKIP() << "this machine can sandbox the web process; run under tests/shell/without_namespaces.sh";
  }
  ASSERT_TRUE(view.loaded);
  ASSERT_EQ(view.web_processes, 1);
  EXPECT_FALSE(view.own_mount_namespace);
  EXPECT_EQ(view.visible.size(), 5u);
  ASSERT_EQ(off.size(), 1u);
  EXPECT_EQ(off[0].level, log::Level::Warn);
  EXPECT_TRUE(reason_of(off[0]).starts_with("bubblewrap cannot create the namespaces: ")) << reason_of(off[0]);
}

// Closing the main window ends the application with the popover (hidden) and the compact window
// open, through the usual exit: exit hooks run and every window's state is saved.
TEST(GtkShell, ClosingTheMainWindowEndsTheApplication) {
  testing::TempHome home;
  Loads loads;
  auto commands = load_commands(loads);
  bool hook_ran = false;
  auto builder = loads_builder(home, commands);
  builder.setup([&](Shell& shell) -> Expected<void, std::string> {
    shell.on_exit([&hook_ran] { hook_ran = true; });
    std::thread([&shell, &loads] {
      if (!wait_until([&] { return loads.count("main") >= 1; }, kWait)) return;
      open_secondary_windows(shell);
      if (!wait_until([&] { return loads.count("tray") >= 1 && loads.count("receive-compact") >= 1; },
                      kWait))
        return;
      if (auto main = shell.window("main")) (void)main->close();  // as its close button would
    }).detach();
    return {};
  });
  EXPECT_EQ(run_loads_app(builder, kRunLimit), 0) << "3: the application was still running";
  EXPECT_TRUE(hook_ran);
  std::ifstream saved(home.data_dir() / ".window-state.json");
  Json states = Json::parse(saved, nullptr, false);
  EXPECT_TRUE(states.contains("main") && states.contains("tray") && states.contains("receive-compact")) << states.dump();
}

TEST(GtkShell, SaveLocationWithoutALocalPathIsAnError) {
  GFile* remote = g_file_new_for_uri("sftp://files.example/exports/x.csv");
  auto chosen = detail::chosen_location(remote);
  g_object_unref(remote);
  ASSERT_FALSE(chosen.ok());
  EXPECT_EQ(chosen.error(), "not a local file: sftp://files.example/exports/x.csv");
  GFile* local = g_file_new_for_path("/tmp/x.csv");
  chosen = detail::chosen_location(local);
  g_object_unref(local);
  ASSERT_TRUE(chosen.ok() && chosen.value());
  EXPECT_EQ(*chosen.value(), "/tmp/x.csv");
}

}  // namespace
}  // namespace vorlo::shell::gtk
