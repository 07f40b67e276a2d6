/*
 * Opens and closes a single small window, found by its label, that shows the given receive
 * details. The arguments come in as JSON, are validated, and go to the page as JSON inside the
 * window's init script. Opening reuses a window that already shows the same arguments; otherwise
 * it destroys the old one, waits for the label to become free and builds anew. The shared state
 * remembers the arguments of the window last opened, and its mutex settles the race between
 * opening and closing.
 */
#include "compact/compact.hpp"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>

#include "base/utf8.hpp"
#include "ipc/ipc.hpp"
#include "log/log.hpp"

namespace vorlo::compact {
namespace {

// Decodes valid UTF-8 into code points; false on anything else.
bool code_points(std::string_view s, std::u32string& out) {
  if (!valid_utf8(s)) return false;
  out.clear();
  for (std::size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    // valid_utf8 has passed, so any other lead byte means four bytes and the continuation bytes
    // are present. C2 B7 gives (0x02 << 6) | 0x37 = U+00B7.
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : 4;
    char32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
    for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out.push_back(cp);
    i += n;
  }
  return true;
}

bool lower_or_digit(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }
bool alnum(char32_t c) { return lower_or_digit(c) || (c >= 'A' && c <= 'Z'); }
bool network_char(char32_t c) {
  // Refuses the control characters U+0000 to U+001F and U+007F to U+009F; other characters,
  // non-ASCII included, pass unless listed below.
  if (c <= 0x1F || (c >= 0x7F && c <= 0x9F)) return false;
  return c != '"' && c != '\'' && c != '<' && c != '>' && c != '\\';
}

// Both bounds are inclusive and count code points, not bytes: 48 two-byte characters fit a maximum
// of 48. Invalid UTF-8 fails.
template <class Pred>
bool check(std::string_view text, std::size_t min, std::size_t max, Pred ok) {
  std::u32string cps;
  if (!code_points(text, cps)) return false;
  if (cps.size() < min || cps.size() > max) return false;
  for (char32_t c : cps) {
    if (!ok(c)) return false;
  }
  return true;
}

}  // namespace

Expected<CompactArgs, std::string> args_from_json(const shell::Json& value, std::span<const std::string> repeated) {
  static constexpr std::string_view kNames[] = {"currency", "ticker", "network", "address"};
  CompactArgs args;
  // Paired with kNames by position, so both lists must keep the same order.
  std::string* const fields[] = {&args.currency, &args.ticker, &args.network, &args.address};
  if (auto read = ipc::read_text_record(value, "CompactArgs", kNames, fields, repeated); !read.ok()) return fail(read.error());
  return args;
}

bool valid_args(const CompactArgs& a) {
  return check(a.currency, 1, 32, [](char32_t c) { return lower_or_digit(c) || c == '.'; }) &&
         check(a.ticker, 1, 12, alnum) && check(a.address, 10, 128, alnum) && check(a.network, 1, 48, network_char);
}

std::string args_json(const CompactArgs& a) {
  // The ordered type keeps the members in the order they are assigned, where the plain Json type
  // would sort them.
  shell::OrderedJson o = shell::OrderedJson::object();
  o["currency"] = a.currency;
  o["ticker"] = a.ticker;
  o["network"] = a.network;
  o["address"] = a.address;
  return shell::JsonText(o).text;
}

shell::WindowOptions compact_window_options(const CompactArgs& a) {
  shell::WindowOptions o;
  o.label = std::string(kLabel);
  o.url = "index.html?win=receive-compact";
  o.title = "Vorlo Wallet \u00B7 " + a.ticker + " \u00B7 " + a.network;
  o.width = 380;
  o.height = 600;
  o.min_size = std::pair<int, int>{340, 520};
  o.resizable = false;
  o.always_on_top = true;
  o.visible = true;
  o.focused = true;
  o.accelerated = false;  // a small, still page
  // The JSON text doubles as a script literal. The arguments are expected to have passed
  // valid_args, which receive_compact_open calls first.
  o.init_script = "window.__VORLO_COMPACT__ = " + args_json(a) + ";";
  return o;
}

namespace {

ApiError no_session() { return ipc_error_from_message("compact window: no session"); }

}  // namespace

shell::Task<Result<void>> receive_compact_open(shell::Shell& shell, CompactArgs args, OpenTiming timing,
                                               StillCurrent current) {
  // Comes before any window is touched, so refused arguments leave an open window as it is.
  if (!valid_args(args)) {
    log::warn(kTarget, "compact pencere argümanları reddedildi");
    co_return fail(ipc_error_from_message("compact args"));
  }
  auto state = shell.state().get<CompactState>();
  if (!state) co_return fail(ipc_error_from_message("state not managed"));
  // Without a `current` callback the session counts as lasting. The check is repeated after the
  // wait and after the build, because the session can end during either.
  auto lasts = [&current] { return !current || current(); };
  if (!lasts()) co_return fail(no_session());

  if (auto window = shell.window(kLabel)) {
    // The comparison is made under the mutex and its result kept, so the window calls below run
    // unlocked.
    bool same;
    {
      std::lock_guard lock(state->mutex);
      same = state->args && *state->args == args;
    }
    if (same) {
      (void)window->unminimize();
      (void)window->show();
      (void)window->set_focus();
      co_return Result<void>{};
    }
    (void)window->destroy();
  }

  auto deadline = std::chrono::steady_clock::now() + timing.deadline;
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor);
  // A destroyed window can stay registered for a while, so the label is polled every timing.step.
  // The lookup comes before the deadline test, so a label found free on the last round still
  // counts. The wait suspends the coroutine without blocking its thread.
  for (;;) {
    if (!shell.window(kLabel)) break;
    if (std::chrono::steady_clock::now() >= deadline) co_return fail(ipc_error_from_message("compact window busy"));
    timer.expires_after(timing.step);
    co_await timer.async_wait(boost::asio::use_awaitable);
  }

  if (!lasts()) co_return fail(no_session());
  auto built = shell.create_window(compact_window_options(args));
  if (!built.ok()) co_return fail(ipc_error_from_message("compact window: " + built.error()));
  {
    // The session may have ended while the window was built; close_compact_window takes the
    // mutex after that, so either this sees it or it sees the new window.
    std::unique_lock lock(state->mutex);
    // `current` runs with the mutex held here, so it must not lock that mutex itself.
    if (!lasts()) {
      // Released before destroy, so that the window call does not run under the mutex.
      lock.unlock();
      (void)(*built)->destroy();
      co_return fail(no_session());
    }
    state->args = args;
  }
  log::info(kTarget, "compact Al penceresi açıldı", {{"currency", args.currency}});
  co_return Result<void>{};
}

// The session must already count as ended when this is called. An open that took the mutex earlier
// has its window destroyed here; one that takes it later fails its own check and destroys the
// window itself.
void close_compact_window(shell::Shell& shell) {
  if (auto state = shell.state().get<CompactState>()) {
    std::lock_guard lock(state->mutex);
    state->args.reset();
  }
  if (auto window = shell.window(kLabel)) (void)window->destroy();
}

}  // namespace vorlo::compact
