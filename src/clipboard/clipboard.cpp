/*
 * Copies text to the clipboard, reads it back trimmed, and clears it later or on request. A copy
 * records its text in the shared state and may start a delayed task. Both clearing paths first
 * compare the live clipboard with the text they know, and leave it alone when it differs. The
 * mutex guards only the recorded text; the clipboard calls run outside it.
 */
#include "clipboard/clipboard.hpp"

#include <utility>

#include <limits>

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>

#include "base/utf8.hpp"
#include "log/log.hpp"

namespace vorlo::clipboard {

std::string trim_unicode_space(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t n = unicode_space_at(text, start);
    if (n == 0) break;
    start += n;
  }
  // From the end: find the last character that is not white space by walking forward.
  std::size_t end = start;
  // `end` starts at `start`, so text of white space alone gives an empty string. For "  a b "
  // start is 2, end moves to 3 after a and to 5 after b, and the result is "a b".
  std::size_t i = start;
  while (i < text.size()) {
    std::size_t n = unicode_space_at(text, i);
    if (n == 0) {
      // Steps over the lead byte and its continuation bytes (10xxxxxx), so `end` falls between
      // characters.
      ++i;
      while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
      end = i;
    } else {
      i += n;
    }
  }
  return std::string(text.substr(start, end - start));
}

shell::Task<void> RuntimeTimer::sleep(std::chrono::seconds delay) {
  auto executor = co_await boost::asio::this_coro::executor;
  boost::asio::steady_timer timer(executor);
  // Saturate instead of overflowing the clock for absurd delays.
  auto max = std::chrono::duration_cast<std::chrono::seconds>(boost::asio::steady_timer::duration::max()) / 2;
  // Half the range leaves room for the current time, which expires_after adds to the delay.
  timer.expires_after(delay > max ? max : delay);
  boost::system::error_code ec;
  // An error of the wait lands in ec instead of being thrown, so a cancelled wait simply returns
  // early.
  co_await timer.async_wait(boost::asio::redirect_error(boost::asio::use_awaitable, ec));
}

std::shared_ptr<ClipboardState> clipboard_state(shell::Shell& shell) {
  if (auto s = shell.state().get<ClipboardState>()) return s;
  shell.state().manage(std::make_shared<ClipboardState>());
  return shell.state().get<ClipboardState>();
}

Result<void> clipboard_copy(shell::Shell& shell, const std::shared_ptr<ClipboardState>& state, const std::string& text,
                            std::optional<std::uint64_t> clear_after_s) {
  // The limit counts bytes and is checked before the clipboard is touched: 4096 pass, 4097 do not.
  if (text.size() > kTextLimit) return fail(ipc_error_from_message("clipboard: text too long"));
  auto written = shell.clipboard().write_text(text);
  if (!written.ok()) return fail(ipc_error_from_message("clipboard: " + written.error()));
  {
    // Recorded only after the write succeeded, so a failed copy leaves the earlier record in
    // place.
    std::lock_guard lock(state->mutex);
    state->last_copied = text;
  }
  if (clear_after_s && *clear_after_s > 0) spawn_clipboard_clear(shell, state, text, *clear_after_s);
  return {};
}

std::optional<std::string> clipboard_read(shell::Shell& shell) {
  auto read = shell.clipboard().read_text();
  if (!read.ok() || !read.value()) return std::nullopt;
  std::string trimmed = trim_unicode_space(*read.value());
  // Measured after trimming, so surrounding white space does not count towards the limit.
  if (trimmed.empty() || trimmed.size() > kTextLimit) return std::nullopt;
  return trimmed;
}

void spawn_clipboard_clear(shell::Shell& shell, std::shared_ptr<ClipboardState> state, std::string text,
                           std::uint64_t seconds) {
  shell.runtime().spawn(clipboard_clear_task(shell, std::move(state), std::move(text), seconds));
}

// `shell` is held by reference across the sleep and must outlive the task; state and text are the
// coroutine's own.
shell::Task<void> clipboard_clear_task(shell::Shell& shell, std::shared_ptr<ClipboardState> state, std::string text,
                                       std::uint64_t seconds) {
  // Capped before the cast, since a larger unsigned count would turn negative as signed seconds.
  constexpr auto kMaxSeconds = static_cast<std::uint64_t>(std::numeric_limits<std::chrono::seconds::rep>::max());
  std::shared_ptr<Timer> timer = state->timer;
  co_await timer->sleep(std::chrono::seconds(static_cast<std::chrono::seconds::rep>(std::min(seconds, kMaxSeconds))));

  auto current = shell.clipboard().read_text();
  if (!current.ok() || !current.value() || *current.value() != text) co_return;
  auto cleared = shell.clipboard().clear();
  if (!cleared.ok()) log::warn(kTarget, "pano temizlenemedi", {{"error", cleared.error()}});
  std::lock_guard lock(state->mutex);
  // A newer copy of different text stays recorded for its own clearing.
  if (state->last_copied == text) state->last_copied.reset();
}

void clear_our_copy(shell::Shell& shell) {
  auto state = shell.state().get<ClipboardState>();
  if (!state) return;
  std::optional<std::string> ours;
  {
    std::lock_guard lock(state->mutex);
    // Taking and emptying under one lock means two callers cannot both get the same record.
    ours = std::exchange(state->last_copied, std::nullopt);
  }
  if (!ours) return;
  auto current = shell.clipboard().read_text();
  if (!current.ok() || !current.value() || *current.value() != *ours) return;
  auto cleared = shell.clipboard().clear();
  if (!cleared.ok()) log::warn(kTarget, "pano temizlenemedi", {{"error", cleared.error()}});
}

}  // namespace vorlo::clipboard
