// The command table of the page: every native command by name, with its arguments, the windows
// it serves and where it runs. The dispatcher reads a row's arguments and applies its window guard
// before the row's body runs (ipc/ipc.hpp); a body reads the arguments it was given and never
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
using ipc::Call;
using ipc::json_arg;
using ipc::opt_text_arg;
using ipc::opt_u64_arg;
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

// The readers of the record arguments; the table names them, and the bodies read with them.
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
  // Each row: name, arguments in the order they are read, the windows served, and the body.
  auto handler = [&t](std::string_view name, std::vector<ipc::ArgSpec> args, Windows windows, ipc::HandlerFn fn) {
    t.push_back({name, std::move(fn), std::move(args), std::move(windows)});
  };
  auto task = [&t](std::string_view name, std::vector<ipc::ArgSpec> args, Windows windows, ipc::TaskFn fn) {
    t.push_back({name, std::move(fn), std::move(args), std::move(windows)});
  };
  auto staged = [&t](std::string_view name, std::vector<ipc::ArgSpec> args, Windows windows, ipc::StagedFn fn) {
    t.push_back({name, std::move(fn), std::move(args), std::move(windows)});
  };

  handler("kv_get", {text_arg("key")}, Windows::any(), [](Shell& shell, const Call& call) -> Answer {
    auto state = app_state(shell);
    if (!state) return no_state();
    auto key = Args(call).text("key");
    if (!key.ok()) return fail(key.error());
    auto value = kv_get(*state, *key);
    return value ? ipc::JsonText(Json(*value)) : ipc::JsonText();
  });
  // The map changes here, in the order the page sent its calls, so kv_get sees a change at once;
  // the file is written on the blocking pool, and the answer waits until it holds the change.
  staged("kv_set", {text_arg("key"), text_arg("value")}, Windows::any(),
         {[](Shell& shell, const Call& call) -> shell::Task<Answer> {
    auto state = app_state(shell);
    if (!state) return ready(no_state());
    Args args(call);
    auto key = args.text("key");
    if (!key.ok()) return ready(fail(key.error()));
    auto value = args.text("value");
    if (!value.ok()) return ready(fail(value.error()));
    return when_durable(shell, kv_set(*state, *key, *value));
  }});
  staged("kv_remove", {text_arg("key")}, Windows::any(), {[](Shell& shell, const Call& call) -> shell::Task<Answer> {
    auto state = app_state(shell);
    if (!state) return ready(no_state());
    auto key = Args(call).text("key");
    if (!key.ok()) return ready(fail(key.error()));
    return when_durable(shell, kv_remove(*state, *key));
  }});
  handler("app_info", {}, Windows::any(), [](Shell& shell, const Call&) -> Answer {
    auto state = app_state(shell);
    if (!state) return no_state();
    return app_info(shell, *state);
  });
  handler("qa_ready", {text_arg("what")}, Windows::any(), [](Shell& shell, const Call& call) -> Answer {
    auto what = Args(call).text("what");
    if (!what.ok()) return fail(what.error());
    qa_probe::qa_ready(shell, *what);
    return ipc::JsonText();
  });
  handler("window_show_main", {}, Windows::any(), [](Shell& shell, const Call&) -> Answer {
    show_main_window(shell);
    return ipc::JsonText();
  });
  // The keychain may take seconds to answer (a Secret Service that is still starting): every
  // command that reads or writes it runs as a task, with the keychain call on the blocking pool.
  task("vault_registration", {}, Windows::any(), [](Shell& shell, Call) -> shell::Task<Answer> {
    auto state = app_state(shell);
    if (!state) co_return no_state();
    AppState* s = state.get();
    Json registration = co_await shell.runtime().run_blocking([s] { return vault_registration(*s); });
    co_return ipc::JsonText(registration);
  });
  task("session_state", {}, Windows::any(), [](Shell& shell, Call) -> shell::Task<Answer> {
    auto state = app_state(shell);
    if (!state) co_return no_state();
    session::Session* core = state->session.get();
    OrderedJson snapshot = co_await shell.runtime().run_blocking(
        [core] { return session::snapshot_json(session::session_snapshot(*core)); });
    co_return ipc::JsonText(snapshot);
  });
  handler("activity_ping", {}, Windows::any(), [](Shell& shell, const Call&) -> Answer {
    auto state = app_state(shell);
    if (!state) return no_state();
    lock::touch_activity(*state->lock);
    return ipc::JsonText();
  });
  handler("lock_configure", {u64_arg("idleMinutes"), opt_u64_arg("warnSeconds")}, Windows::any(),
          [](Shell& shell, const Call& call) -> Answer {
    auto state = app_state(shell);
    if (!state) return no_state();
    Args args(call);
    auto idle_minutes = args.u64("idleMinutes");
    if (!idle_minutes.ok()) return fail(idle_minutes.error());
    auto warn_seconds = args.opt_u64("warnSeconds");
    if (!warn_seconds.ok()) return fail(warn_seconds.error());
    lock::lock_configure(*state->lock, *idle_minutes, *warn_seconds);
    return ipc::JsonText();
  });
  // No page calls it today (connectivity reaches them as "net:connectivity"); it stays the way to
  // ask for the picture at any time.
  handler("net_status", {}, Windows::any(), [](Shell& shell, const Call&) -> Answer {
    auto state = app_state(shell);
    if (!state) return no_state();
    return ipc::JsonText(conn::connectivity_to_json(conn::connectivity_snapshot(*state->conn)));
  });
  task("session_lock", {opt_text_arg("reason")}, Windows::any(), [](Shell& shell, Call call) -> shell::Task<Answer> {
    auto reason = Args(call).opt_text("reason");
    if (!reason.ok()) co_return fail(reason.error());
    auto state = app_state(shell);
    if (!state) co_return no_state();
    co_await session::lock_session(*state->session, reason->value_or("manual"));
    co_return ipc::JsonText();
  });
  task("api_call", {ipc::arg<read_api_call_request>("req")}, Windows::main(),
       [](Shell& shell, Call call) -> shell::Task<Answer> {
    Args args(call);
    auto req = read_api_call_request(args, "req");
    if (!req.ok()) co_return fail(req.error());
    auto state = app_state(shell);
    if (!state) co_return no_state();
    // No activity is counted here: the page polls and refreshes on its own, also while the
    // window is hidden, and a call that counted would keep an unattended wallet unlocked.
    //
    // The page only reads the answer as text: the body goes on as text, unparsed when it is
    // the same as one read before.
    req->data_as_text = true;
    auto result = co_await session::session_api_call(*state->session, std::move(*req));
    conn::connectivity_record(shell, *state->conn, conn::classify(result));
    if (!result.ok()) co_return fail(ipc::reject(result.error()));
    co_return ipc::JsonText::raw(net::api_call_response_text(*result));
  });
  task("auth_login", {text_arg("email"), text_arg("password"), opt_text_arg("otpCode")}, Windows::main(),
       [](Shell& shell, Call call) -> shell::Task<Answer> {
    Args args(call);
    auto email = args.text("email");
    if (!email.ok()) co_return fail(email.error());
    auto password = args.text("password");
    if (!password.ok()) co_return fail(password.error());
    auto otp_code = args.opt_text("otpCode");
    if (!otp_code.ok()) co_return fail(otp_code.error());
    auto state = app_state(shell);
    if (!state) co_return no_state();
    auto user = co_await session::auth_login(*state->session, *state->lock, std::move(*email), std::move(*password),
                                             std::move(*otp_code));
    if (!user.ok()) co_return fail(ipc::reject(user.error()));
    co_return ipc::JsonText(session::user_json(*user));
  });
  task("auth_logout", {opt_text_arg("reason")}, Windows::main(), [](Shell& shell, Call call) -> shell::Task<Answer> {
    auto reason = Args(call).opt_text("reason");
    if (!reason.ok()) co_return fail(reason.error());
    auto state = app_state(shell);
    if (!state) co_return no_state();
    co_await session::auth_logout(*state->session, reason->value_or("user"));
    co_return ipc::JsonText();
  });
  task("auth_device_login", {text_arg("pin")}, Windows::main(), [](Shell& shell, Call call) -> shell::Task<Answer> {
    auto pin = Args(call).text("pin");
    if (!pin.ok()) co_return fail(pin.error());
    auto state = app_state(shell);
    if (!state) co_return no_state();
    auto user = co_await session::auth_device_login(*state->session, *state->lock, std::move(*pin));
    if (!user.ok()) co_return fail(ipc::reject(user.error()));
    co_return ipc::JsonText(session::user_json(*user));
  });
  task("auth_device_register", {text_arg("pin"), opt_text_arg("otpCode"), opt_text_arg("name")}, Windows::main(),
       [](Shell& shell, Call call) -> shell::Task<Answer> {
    Args args(call);
    auto pin = args.text("pin");
    if (!pin.ok()) co_return fail(pin.error());
    auto otp_code = args.opt_text("otpCode");
    if (!otp_code.ok()) co_return fail(otp_code.error());
    auto name = args.opt_text("name");
    if (!name.ok()) co_return fail(name.error());
    auto state = app_state(shell);
    if (!state) co_return no_state();
    auto uid = co_await session::auth_device_register(*state->session, *state->lock, std::move(*pin),
                                                      std::move(*otp_code), std::move(*name));
    if (!uid.ok()) co_return fail(ipc::reject(uid.error()));
    co_return ipc::JsonText(Json{{"deviceUid", *uid}});
  });
  task("pin_change", {text_arg("oldPin"), text_arg("newPin")}, Windows::main(),
       [](Shell& shell, Call call) -> shell::Task<Answer> {
    Args args(call);
    auto old_pin = args.text("oldPin");
    if (!old_pin.ok()) co_return fail(old_pin.error());
    auto new_pin = args.text("newPin");
    if (!new_pin.ok()) co_return fail(new_pin.error());
    auto state = app_state(shell);
    if (!state) co_return no_state();
    co_return ipc::answer(co_await session::pin_change(*state->session, std::move(*old_pin), std::move(*new_pin)));
  });
  task("vault_clear_device", {}, Windows::main(), [](Shell& shell, Call call) -> shell::Task<Answer> {
    auto state = app_state(shell);
    if (!state) co_return no_state();
    session::Session* core = state->session.get();
    co_await shell.runtime().run_blocking([core] {
      session::vault_clear_device(*core);
      return true;
    });
    co_return ipc::JsonText();
  });
  handler("clipboard_copy", {text_arg("text"), opt_u64_arg("clearAfterS")}, Windows::only({"main", "receive-compact"}),
          [](Shell& shell, const Call& call) -> Answer {
    Args args(call);
    auto text = args.text("text");
    if (!text.ok()) return fail(text.error());
    auto clear_after_s = args.opt_u64("clearAfterS");
    if (!clear_after_s.ok()) return fail(clear_after_s.error());
    return ipc::answer(clipboard::clipboard_copy(shell, clipboard::clipboard_state(shell), *text, *clear_after_s));
  });
  handler("clipboard_read", {}, Windows::main(), [](Shell& shell, const Call& call) -> Answer {
    auto text = clipboard::clipboard_read(shell);
    return ipc::JsonText(text ? Json(*text) : Json());
  });
  // A task, so that the window never waits for the launcher.
  task("open_external", {text_arg("url")}, Windows::main(), [](Shell& shell, Call call) -> shell::Task<Answer> {
    auto url = Args(call).text("url");
    if (!url.ok()) co_return fail(url.error());
    co_return ipc::answer(co_await external::open_external(shell, std::move(*url)));
  });
  handler("notify_show", {text_arg("title"), opt_text_arg("body")}, Windows::main(),
          [](Shell& shell, const Call& call) -> Answer {
    Args args(call);
    auto title = args.text("title");
    if (!title.ok()) return fail(title.error());
    auto body = args.opt_text("body");
    if (!body.ok()) return fail(body.error());
    return ipc::answer(external::notify_show(shell, *title, *body));
  });
  task("export_file", {text_arg("name"), text_arg("content"), opt_text_arg("encoding")}, Windows::main(),
       [](Shell& shell, Call call) -> shell::Task<Answer> {
    Args args(call);
    auto name = args.text("name");
    if (!name.ok()) co_return fail(name.error());
    auto content = args.text("content");
    if (!content.ok()) co_return fail(content.error());
    auto encoding = args.opt_text("encoding");
    if (!encoding.ok()) co_return fail(encoding.error());
    co_return ipc::answer(co_await files::export_file(shell, std::move(*name), std::move(*content), std::move(*encoding)));
  });
  task("log_export", {}, Windows::main(), [](Shell& shell, Call call) -> shell::Task<Answer> {
    Expected<std::filesystem::path, std::string> log_dir = fail(std::string());
    if (auto folders = resolve_folders(); folders.ok()) {
      log_dir = folders->logs;
    } else {
      log_dir = fail(folders.error());
    }
    files::LogExportInfo info{std::string(kVersion), std::string(kBuild), std::string(kPlatform), std::string(kUserAgent)};
    co_return ipc::answer(co_await files::log_export(shell, std::move(log_dir), std::move(info)));
  });
  task("receive_compact_open", {ipc::arg<read_compact_args>("args")}, Windows::main(),
       [](Shell& shell, Call call) -> shell::Task<Answer> {
    auto decoded = read_compact_args(Args(call), "args");
    if (!decoded.ok()) co_return fail(decoded.error());
    auto state = app_state(shell);
    if (!state) co_return no_state();
    co_return ipc::answer(
        co_await compact::receive_compact_open(shell, std::move(*decoded), {}, compact_owner(shell, state->session)));
  });
  handler("tray_set_labels", {ipc::arg<read_tray_labels>("labels")}, Windows::main(),
          [](Shell& shell, const Call& call) -> Answer {
    auto labels = read_tray_labels(Args(call), "labels");
    if (!labels.ok()) return fail(labels.error());
    return ipc::answer(tray::build_tray(shell, std::move(*labels)));
  });
  handler("tray_set_snapshot", {json_arg("snapshot")}, Windows::main(), [](Shell& shell, const Call& call) -> Answer {
    auto snapshot = Args(call).json("snapshot");
    if (!snapshot.ok()) return fail(snapshot.error());
    auto state = app_state(shell);
    if (!state) return no_state();
    auto signed_in = [session = state->session] { return session::signed_in_generation(*session).has_value(); };
    return ipc::answer(tray::tray_set_snapshot(shell, *snapshot, signed_in));
  });
  handler("tray_get_snapshot", {}, Windows::only({"tray"}), [](Shell& shell, const Call& call) -> Answer {
    return tray::tray_get_snapshot(shell);
  });
  handler("tray_action", {text_arg("action")}, Windows::only({"tray"}), [](Shell& shell, const Call& call) -> Answer {
    auto action = Args(call).text("action");
    if (!action.ok()) return fail(action.error());
    return ipc::answer(tray::handle_tray_action(shell, *action));
  });
  task("update_check", {}, Windows::main(), [](Shell& shell, Call call) -> shell::Task<Answer> {
    auto updates = shell.state().get<updater::UpdaterState>();
    if (!updates) co_return no_state();
    auto info = co_await updater::update_check(shell, *updates);
    if (!info.ok()) co_return fail(ipc::reject(info.error()));
    co_return ipc::JsonText(*info);
  });
  task("update_install", {}, Windows::main(), [](Shell& shell, Call call) -> shell::Task<Answer> {
    auto updates = shell.state().get<updater::UpdaterState>();
    if (!updates) co_return no_state();
    co_return ipc::answer(co_await updater::update_install(shell, *updates));
  });
  handler("update_relaunch", {}, Windows::main(), [](Shell& shell, const Call& call) -> Answer {
    auto updates = shell.state().get<updater::UpdaterState>();
    if (!updates) return no_state();
    updater::update_relaunch(shell, *updates);
    return ipc::JsonText();
  });
  return t;
}

}  // namespace

const ipc::CommandTable& command_table() {
  static const ipc::CommandTable table(build_table());
  return table;
}

}  // namespace vorlo::app
