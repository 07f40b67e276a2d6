#pragma once
// The connectivity tracker: whether the network works and whether the service answers, from the
// results of the page's backend calls.

#include <cstdint>
#include <mutex>

#include "base/api_error.hpp"
#include "shell/shell.hpp"

namespace vorlo::conn {

inline constexpr std::string_view kTarget = "vorlo_wallet_desktop_lib::conn";

struct ConnectivityState {
  std::mutex mutex;
  std::uint32_t net_failures = 0;
  std::uint32_t service_failures = 0;
  bool online = true;
  bool service_down = false;
};

struct ConnectivitySnapshot {
  bool online = true;
  bool service_down = false;
  bool operator==(const ConnectivitySnapshot&) const = default;
};

enum class ConnectivityOutcome { Success, NetFailure, ServiceFailure, Ignored };

// The class of a failed call; a successful call is Success.
ConnectivityOutcome classify(const ApiError& error);
template <class T>
ConnectivityOutcome classify(const Result<T>& result) {
  return result.ok() ? ConnectivityOutcome::Success : classify(result.error());
}

// Applies one outcome; when the picture changes, logs it and emits "net:connectivity" to every
// window. Any thread.
void connectivity_record(shell::Shell& shell, ConnectivityState& state, ConnectivityOutcome outcome);

ConnectivitySnapshot connectivity_snapshot(ConnectivityState& state);

// {"online": bool, "service": "ok" | "down"}
shell::OrderedJson connectivity_to_json(const ConnectivitySnapshot& snapshot);

}  // namespace vorlo::conn
