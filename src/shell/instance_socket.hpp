#pragma once
// The single-instance socket without any toolkit: the first launch listens on a Unix socket; a
// later launch hands it its arguments and working directory, waits for the acknowledgement and
// ends. A socket that accepts connections belongs to a live instance and is never taken over;
// only one that refuses them is a leftover of a crashed run.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/expected.hpp"

namespace vorlo::shell {

inline constexpr std::size_t kMaxHandOverBytes = 1u << 20;

struct HandOver {
  std::vector<std::string> args;
  std::string cwd;
};

// {"args": [...], "cwd": "..."} in at most `cap` bytes: arguments that do not fit are left out,
// from the last one back (an oversized argument can never be handed over whole).
std::string hand_over_message(const HandOver& hand_over, std::size_t cap = kMaxHandOverBytes);

// The message a second launch sent: an object with an "args" array (its texts are kept, other
// values skipped) and an optional "cwd" text. None for anything else.
std::optional<HandOver> read_hand_over(std::string_view text);

struct InstanceTimings {
  std::chrono::milliseconds read_budget{2000};  // a client's whole message, from accept
  std::chrono::milliseconds ack_wait{5000};     // a second launch waiting for the first
  // A second launch waiting for a closing first instance to go: one that closes the launch's
  // connection unread is ending (or stopped taking launches), and its socket soon refuses.
  std::chrono::milliseconds closing_wait{10000};
};

// The user id of the process at the other end of a connected Unix socket (SO_PEERCRED), or
// none when the system does not say.
using PeerUid = std::function<std::optional<unsigned>(int fd)>;
std::optional<unsigned> socket_peer_uid(int fd);

// Where the instance socket lives: `runtime_dir` ($XDG_RUNTIME_DIR) + "/" + `identifier` +
// ".instance" when it is an absolute path to a real folder (not a link) of this user with mode
// 0700; otherwise "instance" in the folder `fallback_root` + "/" + `identifier` + "-" + the user
// id, made with mode 0700 when absent and used only when it passes the same check. The error
// names the folder that failed it.
Expected<std::string, std::string> instance_socket_path(const char* runtime_dir, const std::string& identifier,
                                                        const std::string& fallback_root = "/tmp");

class InstanceSocket {
 public:
  // Runs on the listener's thread; false when the instance does not take the launch (it is
  // ending): the launch is then closed unacknowledged.
  using OnHandOver = std::function<bool(HandOver)>;

  // Hands `launch` over to a live instance at `path` (`handed_over` true, no socket answered),
  // or listens there and calls `on_hand_over` for every later launch. `handed_over` true with
  // an error: a live instance holds the socket but did not take the launch (no answer, or
  // still closing after `closing_wait`); the launch must end all the same, and say why. Both
  // ends talk only to a peer of this user (`peer_uid`, SO_PEERCRED when empty): a listener of
  // another user gets nothing and is an error, a client of another user is closed unread.
  static Expected<std::unique_ptr<InstanceSocket>, std::string> acquire(const std::string& path, const HandOver& launch,
                                                                        OnHandOver on_hand_over, bool& handed_over,
                                                                        InstanceTimings timings = {},
                                                                        PeerUid peer_uid = {});
  ~InstanceSocket();
  InstanceSocket(const InstanceSocket&) = delete;
  InstanceSocket& operator=(const InstanceSocket&) = delete;

 private:
  struct Impl;
  explicit InstanceSocket(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace vorlo::shell
