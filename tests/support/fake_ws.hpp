#pragma once
// A scriptable WebSocket endpoint on 127.0.0.1 with a random port, for the stream tests. It runs
// its own thread; every method may be called from the test thread.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vorlo::testing {

class FakeWs {
 public:
  // What the endpoint does with the next connections.
  enum class Mode {
    Accept,  // completes the handshake
    Refuse,  // answers the upgrade request with 403
    Stall,   // accepts TCP and never answers the upgrade request
  };

  using Clock = std::chrono::steady_clock;

  struct Connection {
    std::string target;  // path and query of the upgrade request
    std::string host;
    std::string cookie;
    std::string user_agent;
    bool has_cookie = false;
    Clock::time_point opened;
    std::vector<std::string> texts;  // text messages from the client, in order
    std::vector<Clock::time_point> text_times;
    std::vector<std::string> pongs;  // payloads of the client's pongs
    bool close_received = false;     // the client sent a close frame
    std::optional<std::uint16_t> close_code;  // its status code; none when it carried no code
    bool ended = false;
  };

  FakeWs();
  ~FakeWs();
  FakeWs(const FakeWs&) = delete;
  FakeWs& operator=(const FakeWs&) = delete;

  std::uint16_t port() const;
  // "ws://127.0.0.1:{port}{resource}"
  std::string url(const std::string& resource = "/") const;
  void set_mode(Mode mode);

  // Accepted upgrades (Mode::Accept), oldest first.
  std::vector<Connection> connections() const;
  // TCP connections accepted in any mode.
  std::size_t tcp_accepts() const;

  // To the newest open connection.
  void send_text(const std::string& text);
  void send_ping(const std::string& payload);
  void close_newest(std::uint16_t code = 1000);  // a close frame
  void drop_newest();                            // the TCP connection, without a close frame

  // Waits until `pred` holds over the connections; false on time-out.
  bool wait_until(const std::function<bool(const std::vector<Connection>&)>& pred,
                  std::chrono::milliseconds timeout = std::chrono::seconds(30)) const;

  // A loopback port on which nothing listens.
  static std::uint16_t unused_port();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vorlo::testing
