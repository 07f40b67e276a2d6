// The builder, the application and the plugins `run` registers.

#include <cstdio>
#include <fstream>
#include <sstream>

#include "log/log.hpp"
#include "shell/gtk/detail/gtk_shell.hpp"
#include "shell/protocol.hpp"
#include "shell/window_state.hpp"

namespace vorlo::shell::gtk {

using detail::GtkShell;

Builder& Builder::plugin(Plugin plugin) {
  plugins_.push_back(std::move(plugin));
  return *this;
}
Builder& Builder::setup(SetupFn fn) {
  setup_ = std::move(fn);
  return *this;
}
Builder& Builder::on_page_load(PageLoadHook hook) {
  page_load_ = std::move(hook);
  return *this;
}
Builder& Builder::invoke_handler(InvokeHandler handler) {
  invoke_ = std::move(handler);
  return *this;
}

Expected<std::unique_ptr<Application>, std::string> Builder::build(config::AppConfig config,
                                                                    std::vector<std::string> args) {
  auto shell = std::make_unique<GtkShell>(std::move(config));
  shell->args = std::move(args);
  shell->setup = std::move(setup_);
  shell->page_load = std::move(page_load_);
  shell->invoke = std::move(invoke_);
  if (auto ok = shell->init(); !ok.ok()) return fail(ok.error());
  for (auto& p : plugins_) {
    if (auto ok = p.install(*shell); !ok.ok()) return fail(p.name + ": " + ok.error());
    if (shell->handed_over) return std::make_unique<Application>(std::move(shell));
  }
  if (shell->setup) {
    if (auto ok = shell->setup(*shell); !ok.ok()) return fail(ok.error());
  }
  if (auto ok = shell->create_configured_window(); !ok.ok()) return fail(ok.error());
  // This launch's own deep links are raised once the loop runs, after setup registered its handlers.
  GtkShell* raw = shell.get();
  raw->post_to_main([raw] { raw->raise_deep_links(raw->args); });
  return std::make_unique<Application>(std::move(shell));
}

Application::Application(std::unique_ptr<GtkShell> shell) : shell_(std::move(shell)) {}
Application::~Application() = default;

Shell& Application::shell() { return *shell_; }

int Application::run() {
  if (shell_->handed_over) return shell_->hand_over_failed ? 1 : 0;
  int code = shell_->run_loop();
  if (shell_->restart_requested()) {
    shell_->exec_restart();
    return 1;
  }
  return code;
}

Plugin single_instance(SecondInstanceFn on_second_launch) {
  return {"single-instance", [cb = std::move(on_second_launch)](GtkShell& shell) -> Expected<void, std::string> {
            shell.on_second_launch = cb;
            bool handed_over = false;
            auto instance = detail::SingleInstance::acquire(shell, shell.config().identifier, handed_over);
            // This launch ends without a window of its own, and logging is not set up yet: standard
            // error says why.
            if (handed_over) {
              shell.handed_over = true;
              shell.hand_over_failed = !instance.ok();
              if (instance.ok()) {
                std::fprintf(stderr, "handed over to the running instance\n");
              } else {
                std::fprintf(stderr, "not started: another instance holds the single-instance socket: %s\n",
                             instance.error().c_str());
              }
              return {};
            }
            if (!instance.ok()) {
              // Without the socket the application still runs; only the hand-over is lost.
              log::warn(kShellTarget, "tekil örnek kurulamadı", {{"error", instance.error()}});
              return {};
            }
            shell.single_instance = std::move(instance).value();
            return {};
          }};
}

Plugin window_state(std::filesystem::path file) {
  return {"window-state", [file = std::move(file)](GtkShell& shell) -> Expected<void, std::string> {
            shell.window_state_file = file;
            std::ifstream in(file, std::ios::binary);
            if (!in) return {};
            std::stringstream text;
            text << in.rdbuf();
            shell.window_states = read_window_states(text.str());  // anything but an object starts afresh
            return {};
          }};
}

// Windows are placed through Window::set_position; nothing to prepare.
Plugin window_positioner() {
  return {"positioner", [](GtkShell&) -> Expected<void, std::string> { return {}; }};
}

// The notifier opens libnotify and registers the application name with its first notification.
Plugin notifications() {
  return {"notification", [](GtkShell&) -> Expected<void, std::string> { return {}; }};
}

Plugin deep_links() {
  return {"deep-link", [](GtkShell& shell) -> Expected<void, std::string> {
            const Json& plugins = shell.config().plugins;
            auto dl = plugins.find("deep-link");
            if (dl == plugins.end() || !dl->is_object()) return {};
            auto desktop = dl->find("desktop");
            if (desktop == dl->end() || !desktop->is_object()) return {};
            auto schemes = desktop->find("schemes");
            if (schemes == desktop->end() || !schemes->is_array()) return {};
            for (const auto& s : *schemes) {
              if (s.is_string() && !s.get<std::string>().empty()) shell.deep_link_schemes.push_back(s.get<std::string>());
            }
            return {};
          }};
}

// The clipboard, dialog and URL-opener services exist with the shell; the plugins switch on
// what belongs to them in the page.
Plugin clipboard() {
  return {"clipboard", [](GtkShell&) -> Expected<void, std::string> { return {}; }};
}
Plugin dialogs() {
  return {"dialog", [](GtkShell&) -> Expected<void, std::string> { return {}; }};
}
Plugin url_opener() {
  return {"opener", [](GtkShell& shell) -> Expected<void, std::string> {
            shell.link_opener = true;
            return {};
          }};
}
}  // namespace vorlo::shell::gtk
