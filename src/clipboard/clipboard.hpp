#pragma once
// Clipboard with automatic clearing: `clipboard_copy` writes plain text and, with a delay, starts
// a task that clears the clipboard later, but only while it still holds exactly that text.
// `clipboard_read` answers the trimmed text for pasting.

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/api_error.hpp"
#include "shell/shell.hpp"

namespace vorlo::clipboard {

inline constexpr std::string_view kTarget = "vorlo_wallet_desktop_lib::clipboard";
inline constexpr std::size_t kTextLimit = 4096;

// How the clearing tasks wait. The runtime's timer in the application; tests drive their own.
class Timer {
 public:
  virtual ~Timer() = default;
  virtual shell::Task<void> sleep(std::chrono::seconds delay) = 0;
};

// A timer of the asynchronous runtime: the task is suspended, no thread is blocked.
class RuntimeTimer : public Timer {
 public:
  shell::Task<void> sleep(std::chrono::seconds delay) override;
};

// Process-wide clipboard state (managed state, created on first use): the text of the most recent
// successful copy, which a clearing task empties again when it finds that text still on the
// clipboard. The mutex is held only to replace or compare-and-empty the slot.
struct ClipboardState {
  std::mutex mutex;
  std::optional<std::string> last_copied;
  std::shared_ptr<Timer> timer = std::make_shared<RuntimeTimer>();
};

// The registered state, registering a fresh one when there is none yet.
std::shared_ptr<ClipboardState> clipboard_state(shell::Shell& shell);

// Main thread. `clear_after_s` absent or 0: the text stays.
Result<void> clipboard_copy(shell::Shell& shell, const std::shared_ptr<ClipboardState>& state, const std::string& text,
                            std::optional<std::uint64_t> clear_after_s);

// Main thread. The clipboard's text trimmed of Unicode white space when it is 1 to 4096 bytes
// long; none otherwise, and when there is no text or reading fails.
std::optional<std::string> clipboard_read(shell::Shell& shell);

// Starts `clipboard_clear_task` detached on the runtime and returns at once.
void spawn_clipboard_clear(shell::Shell& shell, std::shared_ptr<ClipboardState> state, std::string text,
                           std::uint64_t seconds);

// Sleeps, then clears the clipboard when it still holds exactly `text`, and empties the slot
// when the slot holds `text`. Runtime worker.
shell::Task<void> clipboard_clear_task(shell::Shell& shell, std::shared_ptr<ClipboardState> state, std::string text,
                                       std::uint64_t seconds);

// Clears the clipboard when it still holds the text of the most recent copy, and empties the
// slot: what the application put there goes with the session it was copied in. Text that
// another program put there stays. Any thread.
void clear_our_copy(shell::Shell& shell);

// Unicode white space removed from both ends of UTF-8 text.
std::string trim_unicode_space(std::string_view text);

}  // namespace vorlo::clipboard
