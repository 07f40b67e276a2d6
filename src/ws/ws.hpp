#pragma once
// The private WebSocket stream: one long-lived task per established session that connects,
// reports its state, keeps the connection alive with pings, reconnects with a growing delay and
// forwards stream messages to the pages as events.

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "shell/shell.hpp"

namespace vorlo::ws {

inline constexpr std::string_view kTarget = "vorlo_wallet_desktop_lib::ws";

namespace detail {
struct StopState;
}

// The receiving end of a one-shot stop channel; held by the stream task.
class StopReceiver {
 public:
  explicit StopReceiver(std::shared_ptr<detail::StopState> state) : state_(std::move(state)) {}
  bool fired() const;
  const std::shared_ptr<detail::StopState>& state() const { return state_; }

 private:
  std::shared_ptr<detail::StopState> state_;
};

// The sending end. Firing it, or dropping it without firing, stops the task. Move-only.
class StopSender {
 public:
  explicit StopSender(std::shared_ptr<detail::StopState> state) : state_(std::move(state)) {}
  StopSender(StopSender&&) noexcept = default;
  StopSender& operator=(StopSender&& other) noexcept;
  StopSender(const StopSender&) = delete;
  StopSender& operator=(const StopSender&) = delete;
  ~StopSender();
  // Any thread; firing twice is harmless.
  void fire();

 private:
  std::shared_ptr<detail::StopState> state_;
};

struct StopChannel {
  StopSender sender;
  StopReceiver receiver;
};
StopChannel stop_channel();

// The stop handle of the running stream task, shared by the session.
struct WsHandle {
  std::mutex mutex;
  std::optional<StopSender> stop;
};

// Takes the stored sending end out and fires it; nothing happens when none is stored. Any thread.
void stop_ws(WsHandle& handle);

// Delays of the task. Tests shrink them so reconnects and pings happen in milliseconds.
struct WsTimings {
  std::chrono::milliseconds connect_timeout{5000};  // TCP, TLS and the handshake together
  std::chrono::milliseconds ping_interval{30000};
  std::chrono::milliseconds first_delay{1000};
  std::chrono::milliseconds max_delay{30000};
  std::chrono::milliseconds close_timeout{1000};  // how long a close frame may take to go out

  // All delays multiplied by `factor`.
  WsTimings scaled(double factor) const;
};

// The wait that follows `delay`: ×1.5, at most `max`.
std::chrono::duration<double> next_backoff(std::chrono::duration<double> delay, std::chrono::duration<double> max);

struct WsTaskInputs {
  std::string url;     // "ws://" or "wss://" stream URL
  std::string cookie;  // "name=value", sent as the Cookie header
  std::string user_agent;
};

// The task itself; it ends only on a stop or an unusable URL. Runs on its own strand.
shell::Task<void> ws_task(shell::Shell& app, WsTaskInputs inputs, StopReceiver stop, WsTimings timings = {});

// Starts `ws_task` detached on the application's runtime, on a strand of its own.
void spawn_ws_task(shell::Shell& app, WsTaskInputs inputs, StopReceiver stop, WsTimings timings = {});

// Stops any running task, stores a new stop channel in `handle` and spawns a task with it.
void start_ws(shell::Shell& app, WsHandle& handle, WsTaskInputs inputs, WsTimings timings = {});

// Forwards one text message of the stream: "balances", "deposit_address" and "private.*.inbox"
// members become "ws:balances", "ws:deposit_address" and "ws:inbox". Any thread.
void ws_dispatch(shell::Shell& app, std::string_view text);

}  // namespace vorlo::ws
