/*
 * Locks a signed-in session once it has been idle too long or the computer has slept, and emits a
 * warning as the idle limit comes near. The watcher coroutine runs one pass per tick and hands
 * each pass the clock readings of the one before, so a pass judges only the time since then.
 */
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>

#include "log/log.hpp"
#include "session/session.hpp"

namespace vorlo::session {

WatcherBase watcher_base(lock::LockState& lock) { return {lock.clocks->monotonic(), lock.clocks->wall_seconds()}; }

shell::Task<void> idle_watcher_pass(Session& session, lock::LockState& lock, WatcherBase& base) {
  const WatcherBase now = watcher_base(lock);
  const std::uint64_t mono_d =
      now.mono > base.mono
          ? static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(now.mono - base.mono).count())
          : 0;
  // Both differences stop at 0 when a clock reads earlier than before. The wall seconds are
  // unsigned, so a plain subtraction would wrap to a huge gap and pass for sleep.
  const std::uint64_t wall_d = now.wall > base.wall ? now.wall - base.wall : 0;
  // Moved on before the early returns, so time spent signed out is not counted as a gap by the
  // first pass after a login.
  base = now;

  const auto status = session_status(session);
  if (status != SessionStatus::PendingEmail && status != SessionStatus::Active) co_return;

  // The wall clock ran on while the monotonic clock stood still: the computer slept (or the
  // clock was set forward, which is treated the same way).
  if (wall_d > mono_d + 60) {
    log::info(lock::kTarget, "uyku algılandı → kilit", {{"wall_d", wall_d}, {"mono_d", mono_d}});
    co_await lock_session(session, "sleep");
    co_return;
  }

  const std::uint64_t idle = lock::idle_seconds(lock);
  const std::uint64_t idle_secs = lock.idle_secs.load();
  if (idle >= idle_secs) {
    co_await lock_session(session, "idle");
    lock::touch_activity(lock);
    co_return;
  }
  // With a limit of 300 and a warning span of 30, the event goes out from 270 idle seconds on,
  // with `seconds` at 30. The exchange comes last so that the flag is set only inside that span,
  // and later passes stay silent while it is set.
  if (idle + lock.warn_secs.load() >= idle_secs && !lock.warned.exchange(true)) {
    shell::Json payload = shell::Json::object();
    payload["seconds"] = idle_secs - idle;
    session.app.emit("lock:idle_warning", payload);
  }
}

// Holds both shared pointers in the coroutine frame, so the references given to each pass stay
// valid across its suspensions.
shell::Task<void> idle_watcher(std::shared_ptr<Session> session, std::shared_ptr<lock::LockState> lock,
                               std::chrono::milliseconds tick) {
  WatcherBase base = watcher_base(*lock);
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor);
  const auto start = std::chrono::steady_clock::now();
  // The first tick is due at the start; later ones follow every `tick` from it.
  for (std::uint64_t n = 0;; ++n) {
    // Counted from the start and not from the last pass, so the time a pass takes does not add up
    // as drift.
    timer.expires_at(start + tick * n);
    co_await timer.async_wait(boost::asio::as_tuple(boost::asio::use_awaitable));
    co_await idle_watcher_pass(*session, *lock, base);
  }
}

void spawn_idle_watcher(shell::Shell& app, std::shared_ptr<Session> session, std::shared_ptr<lock::LockState> lock,
                        std::chrono::milliseconds tick) {
  app.runtime().spawn(idle_watcher(std::move(session), std::move(lock), tick));
}

}  // namespace vorlo::session
