// One application per user: the first launch listens on a Unix socket in the user's runtime
// folder; a later launch hands it its arguments and working directory and ends (the socket
// itself is in shell/instance_socket.cpp).

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "log/log.hpp"
#include "shell/gtk/detail/gtk_shell.hpp"
#include "shell/protocol.hpp"

namespace vorlo::shell::gtk::detail {
namespace {

// $XDG_RUNTIME_DIR (private to the user by definition) or a private folder under /tmp.
Expected<std::string, std::string> socket_path(const std::string& identifier) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/') return std::string(runtime) + "/" + identifier + ".instance";
  std::string dir = "/tmp/" + identifier + "-" + std::to_string(::getuid());
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return fail(std::string("mkdir: ") + std::strerror(errno));
  struct stat st {};
  // The folder must be ours and closed to others, or another user could stand in for us.
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077) != 0)
    return fail("unsafe folder " + dir);
  return dir + "/instance";
}

std::string current_dir() {
  char buf[4096];
  return ::getcwd(buf, sizeof buf) ? std::string(buf) : std::string();
}

}  // namespace

Expected<std::unique_ptr<SingleInstance>, std::string> SingleInstance::acquire(GtkShell& shell,
                                                                               const std::string& identifier,
                                                                               bool& handed_over) {
  handed_over = false;
  auto path = socket_path(identifier);
  if (!path.ok()) return fail(path.error());
  GtkShell* target = &shell;
  auto socket = InstanceSocket::acquire(
      *path, HandOver{shell.args, current_dir()},
      [target](HandOver message) {
        target->post_to_main([target, args = std::move(message.args), cwd = std::move(message.cwd)] {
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
