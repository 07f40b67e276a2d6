#include "shell/instance_socket.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include <nlohmann/json.hpp>

#include "base/json_depth.hpp"
#include "base/json_read.hpp"
#include "log/log.hpp"

namespace vorlo::shell {
namespace {

using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kTarget = "vorlo_wallet_desktop_lib::shell";
constexpr std::size_t kMaxClients = 8;  // connections read at once; more wait in the backlog

std::string dump(const Json& v) { return v.dump(-1, ' ', false, Json::error_handler_t::replace); }

bool fill_address(sockaddr_un& addr, const std::string& path) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size());
  return true;
}

bool send_all(int fd, std::string_view text) {
  std::size_t sent = 0;
  while (sent < text.size()) {
    ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

std::string errno_text(std::string_view what, int err) { return std::string(what) + ": " + std::strerror(err); }

bool same_user(const PeerUid& peer_uid, int fd) {
  auto uid = peer_uid(fd);
  return uid && *uid == ::getuid();
}

// A real folder (not a link) of this user, closed to everyone else.
bool private_dir(const std::string& dir) {
  struct stat st {};
  return ::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
         (st.st_mode & 0777) == 0700;
}

}  // namespace

std::optional<unsigned> socket_peer_uid(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred) return std::nullopt;
  return cred.uid;
}

Expected<std::string, std::string> instance_socket_path(const char* runtime_dir, const std::string& identifier,
                                                        const std::string& fallback_root) {
  if (runtime_dir && runtime_dir[0] == '/') {
    if (private_dir(runtime_dir)) return std::string(runtime_dir) + "/" + identifier + ".instance";
    log::warn(kTarget, "çalışma klasörü bu kullanıcıya özel değil; yedek klasör kullanılıyor", {{"path", runtime_dir}});
  }
  std::string dir = fallback_root + "/" + identifier + "-" + std::to_string(::getuid());
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return fail(std::string("mkdir: ") + std::strerror(errno));
  // Another user could have made it first, to stand in for the instance.
  if (!private_dir(dir)) return fail("unsafe folder " + dir);
  return dir + "/instance";
}

std::string hand_over_message(const HandOver& hand_over, std::size_t cap) {
  Json message = {{"args", Json::array()}, {"cwd", hand_over.cwd}};
  std::size_t size = dump(message).size();
  if (size > cap) {
    message["cwd"] = "";
    size = dump(message).size();
  }
  std::size_t dropped = 0;
  for (const auto& a : hand_over.args) {
    const std::string item = dump(Json(a));
    const std::size_t grows = item.size() + (message["args"].empty() ? 0 : 1);
    if (dropped == 0 && size + grows <= cap) {
      message["args"].push_back(a);
      size += grows;
    } else {
      ++dropped;  // keep the order: nothing after a dropped argument goes either
    }
  }
  if (dropped)
    log::warn(kTarget, "devredilen argümanlar sığmadı; kısaltıldı", {{"dropped", std::to_string(dropped)}});
  return dump(message);
}

std::optional<HandOver> read_hand_over(std::string_view text) {
  if (!json_within_depth(text)) return std::nullopt;
  Json message = read_json(text);
  if (!message.is_object()) return std::nullopt;
  auto args = message.find("args");
  if (args == message.end() || !args->is_array()) return std::nullopt;
  HandOver out;
  for (auto& a : *args) {
    if (a.is_string()) out.args.push_back(std::move(a.get_ref<std::string&>()));
  }
  if (auto cwd = message.find("cwd"); cwd != message.end() && cwd->is_string()) out.cwd = cwd->get<std::string>();
  return out;
}

struct InstanceSocket::Impl {
  int listener = -1;
  int wake = -1;  // an eventfd: the destructor's stop signal
  std::string path;
  InstanceTimings timings;
  OnHandOver on_hand_over;
  PeerUid peer_uid;
  std::thread thread;

  struct Client {
    int fd;
    Clock::time_point deadline;
    std::string text;
    bool same_user;
  };

  ~Impl() {
    if (thread.joinable()) {
      const std::uint64_t one = 1;
      (void)!::write(wake, &one, sizeof one);
      thread.join();
    }
    if (wake >= 0) ::close(wake);
    if (listener >= 0) {
      ::close(listener);
      ::unlink(path.c_str());
    }
  }

  // Every message is acknowledged once it was read whole (or refused as too large), so that
  // the sender knows it reached a live instance; one the instance did not take is not.
  void finish(Client& c) {
    bool taken = true;
    if (c.text.size() > kMaxHandOverBytes) {
      log::warn(kTarget, "tekil örnek mesajı çok büyük; yok sayıldı");
    } else if (auto message = read_hand_over(c.text)) {
      if (on_hand_over) taken = on_hand_over(std::move(*message));
    }
    if (taken) (void)send_all(c.fd, "1");
    ::close(c.fd);
  }

  void run() {
    std::vector<Client> clients;
    for (;;) {
      std::vector<pollfd> fds;
      fds.push_back({wake, POLLIN, 0});
      fds.push_back({listener, static_cast<short>(clients.size() < kMaxClients ? POLLIN : 0), 0});
      auto now = Clock::now();
      int timeout = -1;
      for (const auto& c : clients) {
        fds.push_back({c.fd, POLLIN, 0});
        auto left = std::chrono::ceil<std::chrono::milliseconds>(c.deadline - now).count();
        left = std::max<long long>(left, 0);
        if (timeout < 0 || left < timeout) timeout = static_cast<int>(left);
      }
      // Clients accepted below were not polled this round: they have no entry in `fds`.
      const std::size_t polled = clients.size();
      int ready = ::poll(fds.data(), fds.size(), timeout);
      // Ending: a launch still being read gets no acknowledgement, and its connection closes now
      // (left open, the launch would wait out its whole acknowledgement time) so that it starts
      // afresh once the listener is gone.
      if ((ready < 0 && errno != EINTR) || fds[0].revents) {
        for (const auto& c : clients) ::close(c.fd);
        return;
      }
      if (fds[1].revents & POLLIN) {
        int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd >= 0) {
          if (!same_user(peer_uid, fd)) {
            log::warn(kTarget, "başka kullanıcıdan tekil örnek bağlantısı reddedildi");
            ::close(fd);
          } else {
            clients.push_back({fd, Clock::now() + timings.read_budget, {}, true});
          }
        }
      }
      // Read what arrived; a client is done at its end of file, past the cap, or past its
      // budget (a silent one is dropped without an acknowledgement).
      now = Clock::now();
      std::vector<Client> still;
      for (std::size_t i = 0; i < clients.size(); ++i) {
        Client& c = clients[i];
        const short ev = i < polled ? fds[i + 2].revents : 0;
        bool done = false, ended = false;
        if (ev & (POLLIN | POLLHUP | POLLERR)) {
          char buf[16384];
          for (;;) {
            ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
            if (n <= 0) {
              ended = true;
              break;
            }
            c.text.append(buf, static_cast<std::size_t>(n));
            if (c.text.size() > kMaxHandOverBytes) {
              ended = true;
              break;
            }
          }
        }
        if (ended) {
          finish(c);
          done = true;
        } else if (now >= c.deadline) {
          log::warn(kTarget, "tekil örnek istemcisi zamanında göndermedi; kapatıldı");
          ::close(c.fd);
          done = true;
        }
        if (!done) still.push_back(std::move(c));
      }
      clients = std::move(still);
    }
  }
};

InstanceSocket::InstanceSocket(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
InstanceSocket::~InstanceSocket() = default;

namespace {

enum class Reach { Live, Refused, Busy, Error };

Reach reach(const sockaddr_un& addr, int& fd, int& err) {
  fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    err = errno;
    return Reach::Error;
  }
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) return Reach::Live;
  err = errno;
  ::close(fd);
  fd = -1;
  if (err == ECONNREFUSED || err == ENOENT) return Reach::Refused;
  if (err == EAGAIN || err == EINTR) return Reach::Busy;  // a full backlog: alive, only busy
  return Reach::Error;
}

// How an instance answered a hand-over.
enum class Answer {
  Taken,      // acknowledged
  Closed,     // the connection ended without an acknowledgement: the instance did not read it
  Silent,     // no answer within the wait
  OtherUser,  // the listener is not of this user: nothing was sent
};

// Sends the message on a connected socket and waits for the acknowledgement. A listener of
// another user gets nothing (the arguments may hold one-time tokens of deep links).
Answer hand_over_on(int fd, const std::string& message, std::chrono::milliseconds ack_wait, const PeerUid& peer_uid) {
  if (!same_user(peer_uid, fd)) {
    ::close(fd);
    log::warn(kTarget, "tekil örnek soketini başka bir kullanıcı dinliyor; devredilmedi");
    return Answer::OtherUser;
  }
  const bool sent = send_all(fd, message);
  ::shutdown(fd, SHUT_WR);
  timeval wait{static_cast<time_t>(ack_wait.count() / 1000), static_cast<suseconds_t>(ack_wait.count() % 1000 * 1000)};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  char ack = 0;
  ssize_t n;
  do {
    n = ::recv(fd, &ack, 1, 0);
  } while (n < 0 && errno == EINTR);
  const int err = errno;
  ::close(fd);
  if (n == 1) {
    if (!sent) log::warn(kTarget, "ilk örnek devri onaylamadı");
    return Answer::Taken;
  }
  // Ended unread: the instance is ending. A killed one keeps its listener until the kernel has
  // torn the process down, queueing connections on it all the while.
  if (n == 0 || (err != EAGAIN && err != EWOULDBLOCK)) return Answer::Closed;
  log::warn(kTarget, "ilk örnek devri onaylamadı");
  return Answer::Silent;
}

// Serialises the stale check and the bind between launches, so that no launch takes away a
// socket another one has just bound but not yet put to listening.
class StartLock {
 public:
  explicit StartLock(const std::string& path) : fd_(::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
    if (fd_ >= 0) {
      while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
    }
  }
  ~StartLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }

 private:
  int fd_;
};

}  // namespace

Expected<std::unique_ptr<InstanceSocket>, std::string> InstanceSocket::acquire(const std::string& path,
                                                                               const HandOver& launch,
                                                                               OnHandOver on_hand_over,
                                                                               bool& handed_over,
                                                                               InstanceTimings timings,
                                                                               PeerUid peer_uid) {
  handed_over = false;
  sockaddr_un addr;
  if (!fill_address(addr, path)) return fail("socket path too long: " + path);
  const std::string message = hand_over_message(launch);
  if (!peer_uid) peer_uid = socket_peer_uid;
  // A live instance that took the launch, or that holds the socket without answering: either
  // way this launch is not the first (two instances never share the data). None when the
  // instance closed the connection unread: it is going away, and the launch tries again.
  using Outcome = Expected<std::unique_ptr<InstanceSocket>, std::string>;
  const auto closing_deadline = Clock::now() + timings.closing_wait;
  auto hand_over = [&](int fd) -> std::optional<Outcome> {
    switch (hand_over_on(fd, message, timings.ack_wait, peer_uid)) {
      case Answer::Taken:
        handed_over = true;
        return Outcome(std::unique_ptr<InstanceSocket>());
      case Answer::Silent:
        handed_over = true;
        return Outcome(fail("the running instance did not answer within " + std::to_string(timings.ack_wait.count()) +
                            " ms"));
      case Answer::OtherUser:
        return Outcome(fail("the instance socket " + path + " belongs to another user"));
      case Answer::Closed:
        if (Clock::now() < closing_deadline) break;
        handed_over = true;
        return Outcome(fail("the running instance is closing and did not end within " +
                            std::to_string(timings.closing_wait.count()) + " ms"));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return std::nullopt;
  };

  for (int busy = 0; busy < 40;) {
    int fd = -1, err = 0;
    Reach first = reach(addr, fd, err);
    if (first == Reach::Busy) {
      ++busy;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      continue;
    }
    if (first == Reach::Error) return fail(errno_text("connect", err));
    if (first == Reach::Live) {
      if (auto done = hand_over(fd)) return std::move(*done);
      continue;
    }

    StartLock lock(path);
    // Another launch may have become the first while this one waited for the lock.
    Reach again = reach(addr, fd, err);
    if (again == Reach::Live) {
      if (auto done = hand_over(fd)) return std::move(*done);
      continue;
    }
    if (again == Reach::Busy) {
      ++busy;
      continue;
    }
    if (again == Reach::Error) return fail(errno_text("connect", err));

    // Refused: a socket file left behind by a crashed run.
    struct stat st {};
    if (err == ECONNREFUSED && ::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) ::unlink(path.c_str());
    int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (server < 0) return fail(errno_text("socket", errno));
    if (::bind(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      const int berr = errno;
      ::close(server);
      return fail(errno_text("bind", berr));
    }
    ::chmod(path.c_str(), 0600);
    if (::listen(server, 16) != 0) {
      const int lerr = errno;
      ::close(server);
      ::unlink(path.c_str());
      return fail(errno_text("listen", lerr));
    }
    auto impl = std::make_unique<Impl>();
    impl->listener = server;
    impl->path = path;
    impl->timings = timings;
    impl->on_hand_over = std::move(on_hand_over);
    impl->peer_uid = std::move(peer_uid);
    impl->wake = ::eventfd(0, EFD_CLOEXEC);
    if (impl->wake < 0) return fail(errno_text("eventfd", errno));
    Impl* raw = impl.get();
    impl->thread = std::thread([raw] { raw->run(); });
    return std::unique_ptr<InstanceSocket>(new InstanceSocket(std::move(impl)));
  }
  return fail(std::string("no single instance"));
}

}  // namespace vorlo::shell
