// One application per user: the first launch listens on a Unix socket in the user's runtime
// folder; a later launch hands it its arguments and working directory and ends (the socket
// itself is in shell/instance_socket.cpp).

#include <unistd.h>

#include <cstdlib>

#include "shell/gtk/detail/gtk_shell.hpp"
#include "shell/protocol.hpp"

namespace vorlo::shell::gtk::detail {
namespace {

std::string current_dir() {
  char buf[4096];
  return ::getcwd(buf, sizeof buf) ? std::string(buf) : std::string();
}

}  // namespace

Expected<std::unique_ptr<SingleInstance>, std::string> SingleInstance::acquire(GtkShell& shell,
                                                                               const std::string& identifier,
                                                                               bool& handed_over) {
  handed_over = false;
  auto path = instance_socket_path(std::getenv("XDG_RUNTIME_DIR"), identifier);
  if (!path.ok()) return fail(path.error());
  GtkShell* target = &shell;
  auto socket = InstanceSocket::acquire(
      *path, HandOver{shell.args, current_dir()},
      // An ending application takes no launch: the launch then waits for it to go and starts afresh.
      [target](HandOver message) {
        return target->post_while_running([target, args = std::move(message.args), cwd = std::move(message.cwd)] {
          if (target->on_second_launch) target->on_second_launch(*target, args, cwd);
          target->raise_deep_links(args);
        });
      },
      handed_over);
  if (!socket.ok()) return fail(socket.error());
  if (handed_over) return std::unique_ptr<SingleInstance>();
  return std::unique_ptr<SingleInstance>(new SingleInstance(std::move(socket).value()));
}

SingleInstance::~SingleInstance() = default;

}  // namespace vorlo::shell::gtk::detail
