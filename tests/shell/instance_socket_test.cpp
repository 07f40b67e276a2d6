#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "shell/instance_socket.hpp"
#include "temp_home.hpp"

namespace vorlo::shell {
namespace {

using namespace std::chrono_literals;

TEST(HandOverMessage, ReadsArgsAndCwd) {
  struct Case {
    const char* text;
    std::optional<std::vector<std::string>> args;
    std::string cwd;
  } cases[] = {
      {R"({"args":["a","vorlowallet://x"],"cwd":"/home"})", std::vector<std::string>{"a", "vorlowallet://x"}, "/home"},
      {R"({"args":["a",7,null,{"b":1}],"cwd":3})", std::vector<std::string>{"a"}, ""},
      {R"({"args":[]})", std::vector<std::string>{}, ""},
      {R"({"args":"a"})", std::nullopt, ""},
      {R"(["a"])", std::nullopt, ""},
      {"", std::nullopt, ""},
      {"{\"args\":[\"a\"", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    auto r = read_hand_over(c.text);
    ASSERT_EQ(r.has_value(), c.args.has_value()) << c.text;
    if (!r) continue;
    EXPECT_EQ(r->args, *c.args) << c.text;
    EXPECT_EQ(r->cwd, c.cwd) << c.text;
  }
  // Deep nesting is not read at all.
  EXPECT_FALSE(read_hand_over(R"({"args":[],"x":)" + std::string(100'000, '[') + std::string(100'000, ']') + "}"));
}

TEST(HandOverMessage, OversizedLaunchIsCutToFit) {
  HandOver launch{{"--flag"}, "/work"};
  for (int i = 0; i < 10; ++i) launch.args.push_back("vorlowallet://pay?memo=" + std::string(120'000, 'a' + i));
  const std::string text = hand_over_message(launch);
  EXPECT_LE(text.size(), kMaxHandOverBytes);
  auto back = read_hand_over(text);
  ASSERT_TRUE(back);
  // The first arguments in their order, up to what fits.
  ASSERT_EQ(back->args.size(), 9u);
  EXPECT_EQ(back->args[0], "--flag");
  EXPECT_EQ(back->args[8], launch.args[8]);
  EXPECT_EQ(back->cwd, "/work");

  const std::string small = hand_over_message({{"a"}, "/"});
  EXPECT_EQ(small, R"({"args":["a"],"cwd":"/"})");
  EXPECT_EQ(hand_over_message({{"a"}, "/"}, small.size() - 1), R"({"args":[],"cwd":"/"})");
}

class InstanceSocketTest : public ::testing::Test {
 protected:
  std::string path() const { return (home_.root() / "run" / "app.instance").string(); }

  std::unique_ptr<InstanceSocket> first(PeerUid peer_uid = {}) {
    bool handed = true;
    auto s = InstanceSocket::acquire(
        path(), {{"first"}, "/"},
        [this](HandOver h) {
          std::lock_guard lock(mutex_);
          if (ending_) return false;
          received_.push_back(std::move(h));
          cv_.notify_all();
          return true;
        },
        handed, timings_, std::move(peer_uid));
    EXPECT_TRUE(s.ok()) << (s.ok() ? "" : s.error());
    EXPECT_FALSE(handed);
    return s.ok() ? std::move(s).value() : nullptr;
  }

  // A later launch: true when it handed over.
  bool second(HandOver launch) {
    bool handed = false;
    auto s = InstanceSocket::acquire(path(), launch, nullptr, handed, timings_);
    EXPECT_TRUE(s.ok()) << (s.ok() ? "" : s.error());
    return handed && s.ok() && !s.value();
  }

  // A later launch that ends without the socket (a live instance holds it) and without having
  // handed over: the reason.
  std::string turned_away(HandOver launch) {
    bool handed = false;
    auto s = InstanceSocket::acquire(path(), launch, nullptr, handed, timings_);
    EXPECT_TRUE(handed);
    EXPECT_FALSE(s.ok());
    return s.ok() ? "" : s.error();
  }

  sockaddr_un address() const {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path().c_str(), sizeof addr.sun_path - 1);
    return addr;
  }

  // A listener at path() that accepts nothing, as a hung instance holds it, or a killed one
  // while the kernel tears it down: connections queue, then end unread when its files close.
  // Closed, it leaves the socket file behind, refusing.
  int silent_listener() {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const sockaddr_un addr = address();
    EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
    EXPECT_EQ(::listen(fd, 4), 0);
    return fd;
  }

  // Answers for every peer the user id of another user.
  static std::optional<unsigned> other_user(int) { return ::getuid() + 1; }

  bool wait_for(std::size_t count) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, 10s, [&] { return received_.size() >= count; });
  }

  int raw_connect() {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const sockaddr_un addr = address();
    EXPECT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
    return fd;
  }

  testing::TempHome home_;
  InstanceTimings timings_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<HandOver> received_;
  std::atomic<bool> ending_ = false;  // the first instance takes no launch
};

TEST_F(InstanceSocketTest, LaterLaunchesHandOverAndTheSocketGoesWithTheFirst) {
  {
    auto listener = first();
    ASSERT_TRUE(listener);
    EXPECT_TRUE(second({{"vorlowallet://a"}, "/x"}));
    ASSERT_TRUE(wait_for(1));
    EXPECT_EQ(received_[0].args, std::vector<std::string>{"vorlowallet://a"});
    EXPECT_EQ(received_[0].cwd, "/x");
  }
  EXPECT_FALSE(std::filesystem::exists(path()));
}

// The oversized hand-over used to make the first instance close the connection; the second
// launch then took the socket away and started an instance of its own, and so did every
// launch after it.
TEST_F(InstanceSocketTest, OversizedHandOverNeverSplitsTheInstance) {
  auto listener = first();
  ASSERT_TRUE(listener);
  HandOver big{{}, "/"};
  for (int i = 0; i < 10; ++i) big.args.push_back("vorlowallet://pay?memo=" + std::string(120'000, 'x'));
  EXPECT_TRUE(second(big));
  EXPECT_TRUE(second({{"vorlowallet://after"}, "/"}));
  ASSERT_TRUE(wait_for(2));
  EXPECT_EQ(received_[0].args.size(), 8u);
  EXPECT_EQ(received_[1].args, std::vector<std::string>{"vorlowallet://after"});

  // A raw client sending more than the cap is refused, still acknowledged, and the listener
  // stays.
  int fd = raw_connect();
  const std::string flood(kMaxHandOverBytes + 4096, ' ');
  std::size_t sent = 0;
  while (sent < flood.size()) {
    ssize_t n = ::send(fd, flood.data() + sent, flood.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  char ack = 0;
  EXPECT_EQ(::recv(fd, &ack, 1, 0), 1);
  ::close(fd);
  EXPECT_TRUE(second({{"vorlowallet://last"}, "/"}));
  ASSERT_TRUE(wait_for(3));
  EXPECT_EQ(received_.size(), 3u);
}

// A client that connects and sends nothing holds up neither later launches nor the socket.
TEST_F(InstanceSocketTest, SilentClientDoesNotHoldUpTheListener) {
  timings_.read_budget = 60s;  // far longer than the test: only concurrent reading lets it pass
  auto listener = first();
  ASSERT_TRUE(listener);
  int silent = raw_connect();
  EXPECT_TRUE(second({{"vorlowallet://b"}, "/"}));
  ASSERT_TRUE(wait_for(1));
  EXPECT_EQ(received_[0].args, std::vector<std::string>{"vorlowallet://b"});
  ::close(silent);
}

TEST_F(InstanceSocketTest, OnlyARefusingSocketIsStale) {
  // A socket file nobody listens on: left behind by a crashed run.
  ::close(silent_listener());
  auto listener = first();
  ASSERT_TRUE(listener);
  EXPECT_TRUE(second({{"x"}, "/"}));

  // A listener that never reads nor answers is still live: the launch waits for the
  // acknowledgement only so long, then ends without taking the socket.
  listener.reset();
  int fd = silent_listener();
  timings_.ack_wait = 200ms;
  EXPECT_NE(turned_away({{"y"}, "/"}).find("did not answer"), std::string::npos);
  struct stat st {};
  EXPECT_EQ(::stat(path().c_str(), &st), 0);
  ::close(fd);
}

// The launching side hands its arguments (deep links may carry one-time tokens) only to a
// listener of this user, and the listener reads only launches of this user.
TEST_F(InstanceSocketTest, HandOverOnlyBetweenProcessesOfThisUser) {
  auto listener = first();
  ASSERT_TRUE(listener);
  bool handed = true;
  auto refused = InstanceSocket::acquire(path(), {{"vorlowallet://confirm?token=secret"}, "/"}, nullptr, handed,
                                         timings_, &other_user);
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.error().find("belongs to another user"), std::string::npos) << refused.error();
  EXPECT_FALSE(handed);
  // The listener got nothing: the next message it reads is the next launch's.
  EXPECT_TRUE(second({{"vorlowallet://after"}, "/"}));
  ASSERT_TRUE(wait_for(1));
  EXPECT_EQ(received_[0].args, std::vector<std::string>{"vorlowallet://after"});

  // A listener that sees another user at the other end closes the connection unread.
  listener.reset();
  received_.clear();
  listener = first(&other_user);
  ASSERT_TRUE(listener);
  timings_.ack_wait = 200ms;
  timings_.closing_wait = 200ms;
  EXPECT_NE(turned_away({{"vorlowallet://x"}, "/"}).find("closing"), std::string::npos);
  listener.reset();  // joins the listener's thread: whatever it would deliver is delivered
  EXPECT_TRUE(received_.empty());
}

// A relaunch right after a quit used to meet the old instance's listener while the kernel was
// still tearing the process down: the launch counted the connection as a hand-over and ended
// silently, and no window came.
TEST_F(InstanceSocketTest, ALaunchMeetingADyingInstanceWaitsForItAndStarts) {
  int dying = silent_listener();
  std::thread teardown([dying] {
    std::this_thread::sleep_for(300ms);
    ::close(dying);  // the file stays behind, refusing
  });
  auto listener = first();
  teardown.join();
  ASSERT_TRUE(listener);
  EXPECT_TRUE(second({{"vorlowallet://after"}, "/"}));
  ASSERT_TRUE(wait_for(1));
  EXPECT_EQ(received_[0].args, std::vector<std::string>{"vorlowallet://after"});
}

// An ending instance takes no launch: the launch is not acknowledged, waits for the instance to
// go and starts in its place; one that does not go in time leaves the launch ending, with why.
TEST_F(InstanceSocketTest, AnEndingInstanceTakesNoLaunch) {
  auto ending = first();
  ASSERT_TRUE(ending);
  ending_ = true;
  std::thread quit([&] {
    std::this_thread::sleep_for(300ms);
    ending.reset();
  });
  bool handed = true;
  auto next = InstanceSocket::acquire(path(), {{"next"}, "/"}, [](HandOver) { return true; }, handed, timings_);
  quit.join();
  ASSERT_TRUE(next.ok()) << next.error();
  EXPECT_FALSE(handed);
  EXPECT_TRUE(next.value());
  EXPECT_TRUE(received_.empty());
  next.value().reset();

  auto stuck = first();
  ASSERT_TRUE(stuck);
  timings_.closing_wait = 300ms;
  EXPECT_NE(turned_away({{"late"}, "/"}).find("is closing and did not end within 300 ms"), std::string::npos);
  EXPECT_TRUE(received_.empty());
}

// An instance that ends while a launch is still sending closes that launch's connection at
// once: left open, the launch waited out its whole acknowledgement time and did not start.
TEST_F(InstanceSocketTest, AnEndingInstanceClosesTheLaunchItIsReading) {
  auto ending = first();
  ASSERT_TRUE(ending);
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_un addr = address();
  ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_GT(::send(fd, "{\"args\":[", 9, MSG_NOSIGNAL), 0);  // part of a message, no end of file
  std::this_thread::sleep_for(200ms);                           // accepted and read by now
  ending.reset();
  timeval wait{3, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  char ack = 0;
  const ssize_t n = ::recv(fd, &ack, 1, 0);
  const int err = errno;
  ::close(fd);
  EXPECT_TRUE(n == 0 || (n < 0 && err != EAGAIN && err != EWOULDBLOCK)) << "the connection stayed open";
  EXPECT_TRUE(received_.empty());
}

TEST(InstanceSocketPath, OnlyAPrivateRuntimeFolderOfThisUser) {
  testing::TempHome home;
  namespace fs = std::filesystem;
  const fs::path root = home.root();
  const std::string fallback_root = (root / "tmp").string();
  fs::create_directories(fallback_root);
  const std::string fallback = fallback_root + "/app-" + std::to_string(::getuid());
  auto make_dir = [](const fs::path& p, fs::perms perms) {
    fs::create_directories(p);
    fs::permissions(p, perms);
    return p.string();
  };
  const std::string good = make_dir(root / "good", fs::perms::owner_all);
  const std::string open = make_dir(root / "open", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                                     fs::perms::others_read | fs::perms::others_exec);
  const std::string closed = make_dir(root / "closed", fs::perms::owner_read | fs::perms::owner_exec);
  fs::create_directory_symlink(good, root / "link");
  std::ofstream(root / "file") << "x";
  struct Case {
    std::optional<std::string> runtime;
    std::string expected;
  } cases[] = {
      {good, good + "/app.instance"},
      {open, fallback + "/instance"},
      {closed, fallback + "/instance"},
      {(root / "link").string(), fallback + "/instance"},
      {(root / "file").string(), fallback + "/instance"},
      {(root / "missing").string(), fallback + "/instance"},
      {"good", fallback + "/instance"},
      {std::nullopt, fallback + "/instance"},
  };
  for (const auto& c : cases) {
    auto path = instance_socket_path(c.runtime ? c.runtime->c_str() : nullptr, "app", fallback_root);
    ASSERT_TRUE(path.ok()) << path.error();
    EXPECT_EQ(*path, c.expected) << c.runtime.value_or("(unset)");
  }
  struct stat st {};
  ASSERT_EQ(::lstat(fallback.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // A fallback folder that is open to others, or a link, is refused rather than used.
  fs::permissions(fallback, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  EXPECT_EQ(instance_socket_path(nullptr, "app", fallback_root).error(), "unsafe folder " + fallback);
  fs::remove(fallback);
  fs::create_directory_symlink(good, fallback);
  EXPECT_EQ(instance_socket_path(nullptr, "app", fallback_root).error(), "unsafe folder " + fallback);
}

}  // namespace
}  // namespace vorlo::shell
