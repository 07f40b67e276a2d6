// The command table of the page: every native command by name, with its arguments, the windows
// it serves and where it runs. The dispatcher reads a row's arguments and applies its window guard
// before the row's body runs (ipc/ipc.hpp); a body takes the values of its row's arguments and never
// checks the calling window itself.

#include <boost/asio/post.hpp>

#include "app/app.hpp"
#include "clipboard/clipboard.hpp"
#include "compact/compact.hpp"
#include "qa_probe/qa_probe.hpp"
#include "tray/tray.hpp"
#include "external/external.hpp"
#include "files/files.hpp"
#include "log/log.hpp"
#include "updater/updater.hpp"

namespace vorlo::app {
namespace {

using ipc::Answer;
using ipc::Args;
using ipc::handler;
using ipc::json_arg;
using ipc::opt_text_arg;
using ipc::opt_u64_arg;
using ipc::staged;
using ipc::takes;
using ipc::task;
using ipc::text_arg;
using ipc::u64_arg;
using ipc::Windows;
using shell::OrderedJson;
using shell::Shell;

std::shared_ptr<AppState> app_state(Shell& shell) { return shell.state().get<AppState>(); }

// The windows probe only runs without the start-up probe.
bool windows_probe_runs(Shell& shell) {
  return shell.state().get<qa_probe::WindowsProbe>() && !shell.state().get<qa_probe::StartupProbe>();
}

OrderedJson app_info(Shell& shell, const AppState& state) {
  // Members in declared order.
  OrderedJson info = OrderedJson::object();
  info["version"] = kVersion;
  info["apiHost"] = api_host(state.api_base);
  info["userAgent"] = kUserAgent;
  info["build"] = kBuild;
  info["platform"] = kPlatform;
  info["deviceName"] = device_name();
  info["vaultBackend"] = state.session->vault->backend_name();
  if (windows_probe_runs(shell)) {
    info["qaProbe"] = "windows";
  } else {
    info["qaProbe"] = nullptr;
  }
  return info;
}

// {deviceUid, email, pinFailures} of the registered device, or null; the token never reaches the
// page. pinFailures is null while the backend's count is not known here. Another account's
// registration is not shown to the signed-in (or locked) user: only {"otherAccount": true}, so
// that a registration of their own can say that it ends that account's PIN sign-in here.
Json vault_registration(AppState& state) {
  auto reg = session::user_registration(*state.session);
  if (!reg) {
    if (state.session->vault && state.session->vault->load()) return Json{{"otherAccount", true}};
    return nullptr;
  }
  Json failures = nullptr;
  if (auto known = state.session->vault->pin_failures(reg->device_uid)) failures = *known;
  return Json{{"deviceUid", reg->device_uid}, {"email", reg->email.value_or(std::string())}, {"pinFailures", failures}};
}

Answer no_state() { return fail(ipc::reject(ipc_error_from_message("state not managed"))); }

shell::Task<Answer> ready(Answer answer) { co_return answer; }

// The session a compact window is asked for: the signed-in one as it stands now, for as long as it
// lasts. Without one, only the windows probe's sample address, which belongs to nobody, opens.
compact::StillCurrent compact_owner(Shell& shell, const std::shared_ptr<session::Session>& session) {
  if (auto generation = session::signed_in_generation(*session)) {
    return [session, generation] { return session::signed_in_generation(*session) == generation; };
  }
  if (windows_probe_runs(shell)) return {};
  return [] { return false; };
}

// Starts the wait for a change of the preferences to reach the disk. Holds only plain pointers:
// it is made inside a coroutine.
struct DurableWait {
  Shell* shell;
  std::uint64_t change;

  template <class Handler>
  void operator()(Handler handler) const {
    auto state = shell->state().get<AppState>();
    auto h = std::make_shared<Handler>(std::move(handler));
    kv_durable(*shell, state, change, [h](Expected<void, std::string> written) {
      std::optional<std::string> error;
      if (!written.ok()) error = std::move(written).error();
      auto ex = boost::asio::get_associated_executor(*h);
      boost::asio::post(ex, [h, error = std::move(error)]() mutable { std::move(*h)(nullptr, std::move(error)); });
    });
  }
};

// null once the file holds change `change`; the failed write's text as a Bridge error otherwise.
shell::Task<Answer> when_durable(Shell& shell, std::uint64_t change) {
  std::optional<std::string> error =
      co_await boost::asio::async_initiate<const boost::asio::use_awaitable_t<>,
                                           void(std::exception_ptr, std::optional<std::string>)>(
          DurableWait{&shell, change}, boost::asio::use_awaitable);
  if (error) co_return fail(ipc::reject(ipc_error_from_message(*error)));
  co_return ipc::JsonText();
}

// An argument that holds a record: its JSON value, decoded by `decode`(value, the member names it
// repeats), whose error becomes the argument's invalid-args text.
template <class Decode>
auto read_record(const Args& args, std::string_view key, Decode decode)
    -> Expected<std::decay_t<decltype(decode(Json(), args.repeated_fields(key)).value())>, ipc::Rejection> {
  auto raw = args.json(key);
  if (!raw.ok()) return fail(raw.error());
  auto decoded = decode(*raw, args.repeated_fields(key));
  if (!decoded.ok()) return fail(args.invalid(key, decoded.error()));
  return std::move(decoded).value();
}

// The readers of the record arguments the table names.
auto read_api_call_request(const Args& args, std::string_view key) {
  return read_record(args, key, [](const Json& value, auto) { return net::api_call_request_from_json(value); });
}
auto read_compact_args(const Args& args, std::string_view key) {
  return read_record(args, key,
                     [](const Json& value, auto repeated) { return compact::args_from_json(value, repeated); });
}
auto read_tray_labels(const Args& args, std::string_view key) {
  return read_record(args, key,
                     [](const Json& value, auto repeated) { return tray::labels_from_json(value, repeated); });
}

std::vector<ipc::Command> build_table() {
  std::vector<ipc::Command> t;
  // Each row: name, arguments in the order they are read, the windows served, and the body, which
  // takes the values of those arguments.
  t.push_back(handler("kv_get", takes(text_arg("key")), Windows::any(), [](Shell& shell, std::string key) -> Answer {
    auto state = app_state(shell);
    if (!state) return no_state();
    auto value = kv_get(*state, key);
    return value ? ipc::JsonText(Json(*value)) : ipc::JsonText();
  }));
  // The map changes here, in the order the page sent its calls, so kv_get sees a change at once;
  // the file is written on the blocking pool, and the answer waits until it holds the change.
  t.push_back(staged("kv_set", takes(text_arg("key"), text_arg("value")), Windows::any(),
                     [](Shell& shell, std::string key, std::string value) -> shell::Task<Answer> {
    auto state = app_state(shell);
    if (!state) return ready(no_state());
    return when_durable(shell, kv_set(*state, key, value));
  }));
  t.push_back(staged("kv_remove", takes(text_arg("key")), Windows::any(),
                     [](Shell& shell, std::string key) -> shell::Task<Answer> {
    auto state = app_state(shell);
    if (!state) return ready(no_state());
    return when_durable(shell, kv_remove(*state, key));
  }));
  t.push_back(handler("app_info", {}, Windows::any(), [](Shell& shell) -> Answer {
    auto state = app_state(shell);
    if (!state) return no_state();
    return app_info(shell, *state);
  }));
  t.push_back(handler("qa_ready", takes(text_arg("what")), Windows::any(), [](Shell& shell, std::string what) -> Answer {
    qa_probe::qa_ready(shell, what);
    return ipc::JsonText();
  }));
  t.push_back(handler("window_show_main", {}, Windows::any(), [](Shell& shell) -> Answer {
    show_main_window(shell);
    return ipc::JsonText();
  }));
  // The keychain may take seconds to answer (a Secret Service that is still starting): every
  // command that reads or writes it runs as a task, with the keychain call on the blocking pool.
  t.push_back(task("vault_registration", {}, Windows::any(), [](Shell& shell) -> shell::Task<Answer> {
    auto state = app_state(shell);
    if (!state) co_return no_state();
    AppState* s = state.get();
    Json registration = co_await shell.runtime().run_blocking([s] { return vault_registration(*s); });
    co_return ipc::JsonText(registration);
  }));
  t.push_back(task("session_state", {}, Windows::any(), [](Shell& shell) -> shell::Task<Answer> {
    auto state = app_state(shell);
    if (!state) co_return no_state();
    session::Session* core = state->session.get();
    OrderedJson snapshot = co_await shell.runtime().run_blocking(
        [core] { return session::snapshot_json(session::session_snapshot(*core)); });
    co_return ipc::JsonText(snapshot);
  }));
  t.push_back(handler("activity_ping", {}, Windows::any(), [](Shell& shell) -> Answer {
    auto state = app_state(shell);
    if (!state) return no_state();
    lock::touch_activity(*state->lock);
    return ipc::JsonText();
  }));
  t.push_back(handler("lock_configure", takes(u64_arg("idleMinutes"), opt_u64_arg("warnSeconds")), Windows::any(),
                      [](Shell& shell, std::uint64_t idle_minutes, std::optional<std::uint64_t> warn_seconds) -> Answer {
    auto state = app_state(shell);
    if (!state) return no_state();
    lock::lock_configure(*state->lock, idle_minutes, warn_seconds);
    return ipc::JsonText();
  }));
  // No page calls it today (connectivity reaches them as "net:connectivity"); it stays the way to
  // ask for the picture at any time.
  t.push_back(handler("net_status", {}, Windows::any(), [](Shell& shell) -> Answer {
    auto state = app_state(shell);
    if (!state) return no_state();
    return ipc::JsonText(conn::connectivity_to_json(conn::connectivity_snapshot(*state->conn)));
  }));
  t.push_back(task("session_lock", takes(opt_text_arg("reason")), Windows::any(),
                   [](Shell& shell, std::optional<std::string> reason) -> shell::Task<Answer> {
    auto state = app_state(shell);
    if (!state) co_return no_state();
    co_await session::lock_session(*state->session, reason.value_or("manual"));
    co_return ipc::JsonText();
  }));
  t.push_back(task("api_call", takes(ipc::arg<read_api_call_request>("req")), Windows::main(),
                   [](Shell& shell, net::ApiCallRequest req) -> shell::Task<Answer> {
    auto state = app_state(shell);
    if (!state) co_return no_state();
    // No activity is counted here: the page polls and refreshes on its own, also while the
    // window is hidden, and a call that counted would keep an unattended wallet unlocked.
    //
    // The page only reads the answer as text: the body goes on as text, unparsed when it is
    // the same as one read before.
    req.data_as_text = true;
    auto result = co_await session::session_api_call(*state->session, std::move(req));
    conn::connectivity_record(shell, *state->conn, conn::classify(result));
    if (!result.ok()) co_return fail(ipc::reject(result.error()));
    co_return ipc::JsonText::raw(net::api_call_response_text(*result));
  }));
  t.push_back(task("auth_login", takes(text_arg("email"), text_arg("password"), opt_text_arg("otpCode")), Windows::main(),
                   [](Shell& shell, std::string email, std::string password,
                      std::optional<std::string> otp_code) -> shell::Task<Answer> {
    auto state = app_state(shell);
    if (!state) co_return no_state();
    auto user = co_await session::auth_login(*state->session, *state->lock, std::move(email), std::move(password),
                                             std::move(otp_code));
    if (!user.ok()) co_return fail(ipc::reject(user.error()));
    co_return ipc::JsonText(session::user_json(*user));
  }));
  t.push_back(task("auth_logout", takes(opt_text_arg("reason")), Windows::main(),
                   [](Shell& shell, std::optional<std::string> reason) -> shell::Task<Answer> {
    auto state = app_state(shell);
    if (!state) co_return no_state();
    co_await session::auth_logout(*state->session, reason.value_or("user"));
    co_return ipc::JsonText();
  }));
  t.push_back(task("auth_device_login", takes(text_arg("pin")), Windows::main(),
                   [](Shell& shell, std::string pin) -> shell::Task<Answer> {
    auto state = app_state(shell);
    if (!state) co_return no_state();
    auto user = co_await session::auth_device_login(*state->session, *state->lock, std::move(pin));
    if (!user.ok()) co_return fail(ipc::reject(user.error()));
    co_return ipc::JsonText(session::user_json(*user));
  }));
  t.push_back(task("auth_device_register", takes(text_arg("pin"), opt_text_arg("otpCode"), opt_text_arg("name")),
                   Windows::main(),
                   [](Shell& shell, std::string pin, std::optional<std::string> otp_code,
                      std::optional<std::string> name) -> shell::Task<Answer> {
    auto state = app_state(shell);
    if (!state) co_return no_state();
    auto uid = co_await session::auth_device_register(*state->session, *state->lock, std::move(pin),
                                                      std::move(otp_code), std::move(name));
    if (!uid.ok()) co_return fail(ipc::reject(uid.error()));
    co_return ipc::JsonText(Json{{"deviceUid", *uid}});
  }));
  t.push_back(task("pin_change", takes(text_arg("oldPin"), text_arg("newPin")), Windows::main(),
                   [](Shell& shell, std::string old_pin, std::string new_pin) -> shell::Task<Answer> {
    auto state = app_state(shell);
    if (!state) co_return no_state();
    co_return ipc::answer(co_await session::pin_change(*state->session, std::move(old_pin), std::move(new_pin)));
  }));
  t.push_back(task("vault_clear_device", {}, Windows::main(), [](Shell& shell) -> shell::Task<Answer> {
    auto state = app_state(shell);
    if (!state) co_return no_state();
    session::Session* core = state->session.get();
    co_await shell.runtime().run_blocking([core] {
      session::vault_clear_device(*core);
      return true;
    });
    co_return ipc::JsonText();
  }));
  t.push_back(handler("clipboard_copy", takes(text_arg("text"), opt_u64_arg("clearAfterS")),
                      Windows::only({"main", "receive-compact"}),
                      [](Shell& shell, std::string text, std::optional<std::uint64_t> clear_after_s) -> Answer {
    return ipc::answer(clipboard::clipboard_copy(shell, clipboard::clipboard_state(shell), text, clear_after_s));
  }));
  t.push_back(handler("clipboard_read", {}, Windows::main(), [](Shell& shell) -> Answer {
    auto text = clipboard::clipboard_read(shell);
    return ipc::JsonText(text ? Json(*text) : Json());
  }));
  // A task, so that the window never waits for the launcher.
  t.push_back(task("open_external", takes(text_arg("url")), Windows::main(),
                   [](Shell& shell, std::string url) -> shell::Task<Answer> {
    co_return ipc::answer(co_await external::open_external(shell, std::move(url)));
  }));
  t.push_back(handler("notify_show", takes(text_arg("title"), opt_text_arg("body")), Windows::main(),
                      [](Shell& shell, std::string title, std::optional<std::string> body) -> Answer {
    return ipc::answer(external::notify_show(shell, title, body));
  }));
  t.push_back(task("export_file", takes(text_arg("name"), text_arg("content"), opt_text_arg("encoding")), Windows::main(),
                   [](Shell& shell, std::string name, std::string content,
                      std::optional<std::string> encoding) -> shell::Task<Answer> {
    co_return ipc::answer(co_await files::export_file(shell, std::move(name), std::move(content), std::move(encoding)));
  }));
  t.push_back(task("log_export", {}, Windows::main(), [](Shell& shell) -> shell::Task<Answer> {
    Expected<std::filesystem::path, std::string> log_dir = fail(std::string());
    if (auto folders = resolve_folders(); folders.ok()) {
      log_dir = folders->logs;
    } else {
      log_dir = fail(folders.error());
    }
    files::LogExportInfo info{std::string(kVersion), std::string(kBuild), std::string(kPlatform), std::string(kUserAgent)};
    co_return ipc::answer(co_await files::log_export(shell, std::move(log_dir), std::move(info)));
  }));
  t.push_back(task("receive_compact_open", takes(ipc::arg<read_compact_args>("args")), Windows::main(),
                   [](Shell& shell, compact::CompactArgs decoded) -> shell::Task<Answer> {
    auto state = app_state(shell);
    if (!state) co_return no_state();
    co_return ipc::answer(
        co_await compact::receive_compact_open(shell, std::move(decoded), {}, compact_owner(shell, state->session)));
  }));
  t.push_back(handler("tray_set_labels", takes(ipc::arg<read_tray_labels>("labels")), Windows::main(),
                      [](Shell& shell, tray::TrayLabels labels) -> Answer {
    return ipc::answer(tray::build_tray(shell, std::move(labels)));
  }));
  t.push_back(handler("tray_set_snapshot", takes(json_arg("snapshot")), Windows::main(),
                      [](Shell& shell, Json snapshot) -> Answer {
    auto state = app_state(shell);
    if (!state) return no_state();
    auto signed_in = [session = state->session] { return session::signed_in_generation(*session).has_value(); };
    return ipc::answer(tray::tray_set_snapshot(shell, snapshot, signed_in));
  }));
  t.push_back(handler("tray_get_snapshot", {}, Windows::only({"tray"}), [](Shell& shell) -> Answer {
    return tray::tray_get_snapshot(shell);
  }));
  t.push_back(handler("tray_action", takes(text_arg("action")), Windows::only({"tray"}),
                      [](Shell& shell, std::string action) -> Answer {
    return ipc::answer(tray::handle_tray_action(shell, action));
  }));
  t.push_back(task("update_check", {}, Windows::main(), [](Shell& shell) -> shell::Task<Answer> {
    auto updates = shell.state().get<updater::UpdaterState>();
    if (!updates) co_return no_state();
    auto info = co_await updater::update_check(shell, *updates);
    if (!info.ok()) co_return fail(ipc::reject(info.error()));
    co_return ipc::JsonText(*info);
  }));
  t.push_back(task("update_install", {}, Windows::main(), [](Shell& shell) -> shell::Task<Answer> {
    auto updates = shell.state().get<updater::UpdaterState>();
    if (!updates) co_return no_state();
    co_return ipc::answer(co_await updater::update_install(shell, *updates));
  }));
  t.push_back(handler("update_relaunch", {}, Windows::main(), [](Shell& shell) -> Answer {
    auto updates = shell.state().get<updater::UpdaterState>();
    if (!updates) return no_state();
    updater::update_relaunch(shell, *updates);
    return ipc::JsonText();
  }));
  return t;
}

}  // namespace

const ipc::CommandTable& command_table() {
  static const ipc::CommandTable table(build_table());
  return table;
}

}  // namespace vorlo::app
