#pragma once
// The application shell over GTK 3 and WebKitGTK: the event loop on the main thread, windows with
// web views serving the embedded page over the "vorlo" scheme, the command bridge, events, the
// platform services and the plugins that `run` registers in order.
//
// Threads: Builder and Application are used on the main thread only; the Shell they expose may be
// used from any thread as shell/shell.hpp describes.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app_config.hpp"
#include "base/expected.hpp"
#include "shell/shell.hpp"

namespace vorlo::shell::gtk {

namespace detail {
class GtkShell;
}

using PageLoad = PageLoadEvent;

class Application;

// A platform service, installed in registration order while the application is built.
struct Plugin {
  std::string name;
  std::function<Expected<void, std::string>(detail::GtkShell&)> install;
};

using SetupFn = std::function<Expected<void, std::string>(Shell&)>;
// Called on the main thread when a page load of a window starts or finishes.
using PageLoadHook = std::function<void(Shell&, const std::string& label, PageLoad)>;
// Dispatches a core command; false when no command has the call's name.
using InvokeHandler = std::function<bool(Shell&, Call)>;
// A second launch handed its arguments (without the program name) and working directory over.
using SecondInstanceFn = std::function<void(Shell&, const std::vector<std::string>& args, const std::string& cwd)>;

class Builder {
 public:
  Builder& plugin(Plugin plugin);
  Builder& setup(SetupFn fn);
  Builder& on_page_load(PageLoadHook hook);
  Builder& invoke_handler(InvokeHandler handler);

  // Initialises GTK, creates the shell with its one web context, installs the plugins in order,
  // runs the setup callback and creates the configured main window. `args` are the process
  // arguments without the program name. An error names what failed.
  Expected<std::unique_ptr<Application>, std::string> build(config::AppConfig config, std::vector<std::string> args);

 private:
  std::vector<Plugin> plugins_;
  SetupFn setup_;
  PageLoadHook page_load_;
  InvokeHandler invoke_;
};

class Application {
 public:
  explicit Application(std::unique_ptr<detail::GtkShell> shell);
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  Shell& shell();
  // Runs the event loop until `Shell::exit` or until the last window closes; then saves the
  // window state, closes the windows, stops the runtime and returns the exit code.
  int run();

 private:
  std::unique_ptr<detail::GtkShell> shell_;
};

// The plugins, in the order `run` registers them.
Plugin single_instance(SecondInstanceFn on_second_launch);
// Size, position, maximized, visible, decorated and fullscreen of every window, kept in `file`.
Plugin window_state(std::filesystem::path file);
Plugin window_positioner();
Plugin notifications();
Plugin deep_links();
Plugin clipboard();
Plugin dialogs();
Plugin url_opener();

}  // namespace vorlo::shell::gtk
