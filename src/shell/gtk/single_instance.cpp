// One application per user: the first launch listens on a Unix socket in the user's runtime
// folder; a later launch hands it its arguments and working directory and ends.

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "log/log.hpp"
#include "shell/gtk/detail/gtk_shell.hpp"
#include "shell/protocol.hpp"

namespace vorlo::shell::gtk::detail {
namespace {

constexpr std::size_t kMaxMessage = 1 << 20;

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

bool fill_address(sockaddr_un& addr, const std::string& path) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size());
  return true;
}

bool send_all(int fd, const std::string& text) {
  std::size_t sent = 0;
  while (sent < text.size()) {
    ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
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
  sockaddr_un addr;
  if (!fill_address(addr, *path)) return fail("socket path too long: " + *path);

  for (int attempt = 0; attempt < 2; ++attempt) {
    int client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (client < 0) return fail(std::string("socket: ") + std::strerror(errno));
    if (::connect(client, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
      Json message = {{"args", shell.args}, {"cwd", current_dir()}};
      bool ok = send_all(client, JsonText(message).text);
      ::shutdown(client, SHUT_WR);
      char ack;
      (void)::recv(client, &ack, 1, 0);  // the first instance closes once it has read the message
      ::close(client);
      if (ok) {
        handed_over = true;
        return std::unique_ptr<SingleInstance>();
      }
    } else {
      ::close(client);
    }

    // Nobody answers: a socket file left behind by a crashed run is removed.
    struct stat st {};
    if (::lstat(path->c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) ::unlink(path->c_str());
    int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (server < 0) return fail(std::string("socket: ") + std::strerror(errno));
    if (::bind(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && ::listen(server, 8) == 0) {
      ::chmod(path->c_str(), 0600);
      return std::unique_ptr<SingleInstance>(new SingleInstance(shell, server, *path));
    }
    int err = errno;
    ::close(server);
    if (err != EADDRINUSE) return fail(std::string("bind: ") + std::strerror(err));
    // Another launch won the race: hand over to it.
  }
  return fail(std::string("no single instance"));
}

SingleInstance::SingleInstance(GtkShell& shell, int fd, std::string path)
    : shell_(shell), fd_(fd), path_(std::move(path)) {
  thread_ = std::thread([this] { accept_loop(); });
}

SingleInstance::~SingleInstance() {
  ::shutdown(fd_, SHUT_RDWR);
  if (thread_.joinable()) thread_.join();
  ::close(fd_);
  ::unlink(path_.c_str());
}

void SingleInstance::accept_loop() {
  for (;;) {
    int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;  // the listening socket was shut down
    }
    ucred cred{};
    socklen_t len = sizeof cred;
    bool same_user = ::getsockopt(client, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::getuid();
    timeval timeout{2, 0};
    ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    std::string text;
    char buf[4096];
    while (same_user && text.size() < kMaxMessage) {
      ssize_t n = ::recv(client, buf, sizeof buf, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      text.append(buf, static_cast<std::size_t>(n));
    }
    ::close(client);
    if (!same_user) {
      log::warn(kShellTarget, "başka kullanıcıdan tekil örnek bağlantısı reddedildi");
      continue;
    }
    Json message = Json::parse(text, nullptr, false);
    if (!message.is_object() || !message.contains("args") || !message["args"].is_array()) continue;
    std::vector<std::string> args;
    for (const auto& a : message["args"]) {
      if (a.is_string()) args.push_back(a.get<std::string>());
    }
    std::string cwd = message.contains("cwd") && message["cwd"].is_string() ? message["cwd"].get<std::string>() : "";
    shell_.post_to_main([this, args = std::move(args), cwd = std::move(cwd)] {
      if (shell_.on_second_launch) shell_.on_second_launch(shell_, args, cwd);
      shell_.raise_deep_links(args);
    });
  }
}

}  // namespace vorlo::shell::gtk::detail
