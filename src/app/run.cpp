// `run`: from the process arguments to the running event loop.

#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <exception>
#include <optional>

#include "app/app.hpp"
#include "app_config.hpp"
#include "qa_probe/qa_probe.hpp"
#include "shell/gtk/automation.hpp"
#include "shell/gtk/gtk.hpp"

namespace vorlo::app {
namespace {

// Text comes out as "message: error", or the message alone when there is no detail. fatal_exit
// must not return, because nothing follows it in a noreturn function.
[[noreturn]] void fatal(std::string_view message, std::string_view error = {}) {
  std::string text(message);
  if (!error.empty()) text += ": " + std::string(error);
  fatal_exit(text);
}

// Shared between two threads without a lock: the new thread writes it, and the creator reads it
// only after pthread_join. It lives on the creator's stack, so the join must come before that
// frame ends.
struct ConfigJob {
  std::optional<config::AppConfig> config;
  std::optional<std::string> error;
};

void* build_config(void* data) {
  auto* job = static_cast<ConfigJob*>(data);
  // An exception that left a thread's start routine would end the process through std::terminate,
  // so both handlers turn it into text for the joining thread.
  try {
    job->config = config::build_app_config();
  } catch (const std::exception& e) {
    job->error = e.what();
  } catch (...) {
    job->error = "unknown error";
  }
  return nullptr;
}

// The configuration is built on its own thread with an 8 MiB stack; the caller waits for it.
config::AppConfig build_config_on_large_stack() {
  ConfigJob job;
  pthread_attr_t attr;
  pthread_t thread;
  // The steps run left to right and stop at the first failure. The stack size is 8u << 20 =
  // 8,388,608 bytes.
  if (pthread_attr_init(&attr) != 0 || pthread_attr_setstacksize(&attr, 8u << 20) != 0 ||
      pthread_create(&thread, &attr, &build_config, &job) != 0) {
    fatal("unable to create thread with 8MiB stack");
  }
  // The attributes matter only while the thread is created, so they can go while it is still
  // running.
  pthread_attr_destroy(&attr);
  pthread_join(thread, nullptr);
  // A missing config ends the process here with status 101, so the return below always has a value
  // to move out.
  if (!job.config) {
    std::fprintf(stderr, "the generated application configuration failed during creation: %s\n",
                 job.error ? job.error->c_str() : "unknown error");
    std::fflush(stderr);
    std::exit(101);
  }
  return std::move(*job.config);
}

// The installed files are those beside the running executable. Under automation, tests may point
// the updater at their own manifest server, key and install folder.
Expected<updater::Settings, std::string> updater_settings(const config::AppConfig& config,
                                                          const std::vector<std::string>& args) {
  std::error_code ec;
  // The error_code overload does not throw; an unreadable link gives an empty path, and so an
  // empty install_dir.
  std::filesystem::path install_dir = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
  // Works on a copy, so the test overrides below never reach the configuration that `run` hands to
  // the builder.
  shell::Json plugins = config.plugins;
  bool test_endpoint = false;
  if (std::find(args.begin(), args.end(), "--automation") != args.end()) {
    auto& u = plugins["updater"];
    if (const char* v = std::getenv("VORLO_TEST_UPDATER_ENDPOINT")) {
      u["endpoints"] = shell::Json::array({v});
      test_endpoint = true;
    }
    if (const char* v = std::getenv("VORLO_TEST_UPDATER_PUBKEY")) u["pubkey"] = v;
    if (const char* v = std::getenv("VORLO_TEST_UPDATER_DIR")) install_dir = v;
  }
  auto settings = updater::settings_from_plugins(plugins, config.version, install_dir);
  // A failed result goes back unchanged with its error; `run` stores it in the captures and
  // start-up goes on.
  if (settings.ok()) {
    // A test's own manifest server is plain http on the loopback interface.
    settings->allow_loopback_http = test_endpoint;
    settings->relaunch_args = updater::relaunch_arguments(args);
  }
  return settings;
}

}  // namespace

// The order matters: args and config are read for the captures first and moved into the builder
// last.
int run(std::vector<std::string> args) {
  SetupCaptures captures;
  captures.started = Clock::now();
  captures.startup_probe_path = cli_flag_value(std::vector<std::string>(args), "--qa-startup-probe");
  captures.windows_probe_path = cli_flag_value(std::vector<std::string>(args), "--qa-windows-probe");
  captures.automation = shell::gtk::automation_requested(args);
  captures.fatal = [](const std::string& message) { fatal_exit(message); };

  namespace gtk = shell::gtk;
  gtk::Builder builder;
  builder.plugin(gtk::single_instance([](shell::Shell& shell, const std::vector<std::string>& a,
                                         const std::string& cwd) { single_instance_callback(shell, a, cwd); }));
  // When the folders cannot be resolved, this plugin is left out and start-up goes on without it.
  if (auto folders = resolve_folders(); folders.ok()) builder.plugin(gtk::window_state(folders->data / ".window-state.json"));
  builder.plugin(gtk::window_positioner())
      .plugin(gtk::notifications())
      .plugin(gtk::deep_links())
      .plugin(gtk::clipboard())
      .plugin(gtk::dialogs())
      .plugin(gtk::url_opener());

  config::AppConfig config = build_config_on_large_stack();
  captures.updater = updater_settings(config, args);

  // The lambda copies the captures at this point, so every field must be set before it; a later
  // change would not reach setup_app.
  builder.setup([captures](shell::Shell& shell) { return setup_app(shell, captures); })
      .on_page_load([](shell::Shell& shell, const std::string& label, shell::PageLoadEvent event) {
        qa_probe::qa_page_load_hook(shell, label, event);
      })
      .invoke_handler([](shell::Shell& shell, shell::Call call) {
        return ipc::invoke_handler(shell, command_table(), std::move(call));
      });

  // Both arguments are moved from here, so nothing after this line may read them.
  auto app = builder.build(std::move(config), std::move(args));
  if (!app.ok()) fatal("error while running the application", app.error());
  return app.value()->run();
}

}  // namespace vorlo::app
