#pragma once
// The compact receive window: one deposit address in a small window of its own that stays on top.

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/api_error.hpp"
#include "shell/shell.hpp"

namespace vorlo::compact {

inline constexpr std::string_view kTarget = "vorlo_wallet_desktop_lib::compact";
inline constexpr std::string_view kLabel = "receive-compact";

struct CompactArgs {
  std::string currency;
  std::string ticker;
  std::string network;
  std::string address;
  bool operator==(const CompactArgs&) const = default;
};

// Managed state: the arguments of the compact window built last.
struct CompactState {
  std::mutex mutex;
  std::optional<CompactArgs> args;
};

// An object with the four keys (unknown keys ignored, a field that `repeated` names refused) or
// an array of the four texts; the error is the reader's text.
Expected<CompactArgs, std::string> args_from_json(const shell::Json& value, std::span<const std::string> repeated = {});
// Lengths in characters and the allowed characters of every field.
bool valid_args(const CompactArgs& args);
// {"currency":…,"ticker":…,"network":…,"address":…}, compact, in this order.
std::string args_json(const CompactArgs& args);
shell::WindowOptions compact_window_options(const CompactArgs& args);

struct OpenTiming {
  std::chrono::milliseconds deadline{3000};
  std::chrono::milliseconds step{30};
};

// Whether the session the window was asked for still lasts; empty: the window belongs to no session.
using StillCurrent = std::function<bool()>;

// The command's body after the main-window guard. A window is built only while `current` holds,
// and one built as it stopped holding is destroyed again: "compact window: no session".
shell::Task<Result<void>> receive_compact_open(shell::Shell& shell, CompactArgs args, OpenTiming timing = {},
                                               StillCurrent current = {});

// Closes the compact window and forgets its arguments: the session it showed an address of has
// ended. Call it once `current` of every open under way has stopped holding. Any thread; the
// window operation is carried out by the main thread.
void close_compact_window(shell::Shell& shell);

}  // namespace vorlo::compact
