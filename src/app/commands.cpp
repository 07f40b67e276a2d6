// The command table of the page: every native command by name, with its window guard and where
// it runs. Each row reads its arguments, applies its guard and calls the command's body.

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
using shell::OrderedJson;
using shell::Shell;

std::shared_ptr<AppState> app_state(Shell& shell) { return shell.state().get<AppState>(); }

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
  // The windows probe only runs without the start-up probe.
  if (shell.state().get<qa_probe::WindowsProbe>() && !shell.state().get<qa_probe::StartupProbe>()) {
    info["qaProbe"] = "windows";
  } else {
    info["qaProbe"] = nullptr;
  }
  return info;
}

// {deviceUid, email} of the registered device, or null; the token never reaches the page.
Json vault_registration(AppState& state) {
  auto reg = state.session->vault->load();
  if (!reg) return nullptr;
  return Json{{"deviceUid", reg->device_uid}, {"email", reg->email.value_or(std::string())}};
}

Answer no_state() { return fail(ipc::reject(ipc_error_from_message("state not managed"))); }

shell::Task<Answer> ready(Answer answer) { co_return answer; }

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

std::vector<ipc::Command> build_table() {
  std::vector<ipc::Command> t;
  auto handler = [&t](std::string_view name, ipc::HandlerFn fn) { t.push_back({name, std::move(fn)}); };
  auto task = [&t](std::string_view name, ipc::TaskFn fn) { t.push_back({name, std::move(fn)}); };
  auto staged = [&t](std::string_view name, ipc::StagedFn fn) { t.push_back({name, std::move(fn)}); };

  handler("kv_get", [](Shell& shell, const Call& call) -> Answer {
    auto state = app_state(shell);
    if (!state) return no_state();
    auto key = Args(call).text("key");
    if (!key.ok()) return fail(key.error());
    auto value = kv_get(*state, *key);
    return value ? ipc::JsonText(Json(*value)) : ipc::JsonText();
  });
  // The map changes here, in the order the page sent its calls, so kv_get sees a change at once;
  // the file is written on the blocking pool, and the answer waits until it holds the change.
  staged("kv_set", {[](Shell& shell, const Call& call) -> shell::Task<Answer> {
    auto state = app_state(shell);
    if (!state) return ready(no_state());
    Args args(call);
    auto key = args.text("key");
    if (!key.ok()) return ready(fail(key.error()));
    auto value = args.text("value");
    if (!value.ok()) return ready(fail(value.error()));
    return when_durable(shell, kv_set(*state, *key, *value));
  }});
  staged("kv_remove", {[](Shell& shell, const Call& call) -> shell::Task<Answer> {
    auto state = app_state(shell);
    if (!state) return ready(no_state());
    auto key = Args(call).text("key");
    if (!key.ok()) return ready(fail(key.error()));
    return when_durable(shell, kv_remove(*state, *key));
  }});
  handler("app_info", [](Shell& shell, const Call&) -> Answer {
    auto state = app_state(shell);
    if (!state) return no_state();
    return app_info(shell, *state);
  });
  handler("qa_ready", [](Shell& shell, const Call& call) -> Answer {
    auto what = Args(call).text("what");
    if (!what.ok()) return fail(what.error());
    qa_probe::qa_ready(shell, *what);
    return ipc::JsonText();
  });
  handler("window_show_main", [](Shell& shell, const Call&) -> Answer {
    show_main_window(shell);
    return ipc::JsonText();
  });
  // The keychain may take seconds to answer (a Secret Service that is still starting): every
  // command that reads or writes it runs as a task, with the keychain call on the blocking pool.
  task("vault_registration", [](Shell& shell, Call) -> shell::Task<Answer> {
    auto state = app_state(shell);
    if (!state) co_return no_state();
    AppState* s = state.get();
    Json registration = co_await shell.runtime().run_blocking([s] { return vault_registration(*s); });
    co_return ipc::JsonText(registration);
  });
  task("session_state", [](Shell& shell, Call) -> shell::Task<Answer> {
    auto state = app_state(shell);
    if (!state) co_return no_state();
    session::Session* core = state->session.get();
    OrderedJson snapshot = co_await shell.runtime().run_blocking(
        [core] { return session::snapshot_json(session::session_snapshot(*core)); });
    co_return ipc::JsonText(snapshot);
  });
  handler("activity_ping", [](Shell& shell, const Call&) -> Answer {
    auto state = app_state(shell);
    if (!state) return no_state();
    lock::touch_activity(*state->lock);
    return ipc::JsonText();
  });
  handler("lock_configure", [](Shell& shell, const Call& call) -> Answer {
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
  handler("net_status", [](Shell& shell, const Call&) -> Answer {
    auto state = app_state(shell);
    if (!state) return no_state();
    return ipc::JsonText(conn::connectivity_to_json(conn::connectivity_snapshot(*state->conn)));
  });
  task("session_lock", [](Shell& shell, Call call) -> shell::Task<Answer> {
    auto reason = Args(call).opt_text("reason");
    if (!reason.ok()) co_return fail(reason.error());
    auto state = app_state(shell);
    if (!state) co_return no_state();
    co_await session::lock_session(*state->session, reason->value_or("manual"));
    co_return ipc::JsonText();
  });
  task("api_call", [](Shell& shell, Call call) -> shell::Task<Answer> {
    Args args(call);
    auto raw = args.json("req");
    if (!raw.ok()) co_return fail(raw.error());
    auto req = net::api_call_request_from_json(*raw);
    if (!req.ok()) co_return fail(args.invalid("req", req.error()));
    if (auto g = ipc::ensure_main_window(call.window); !g.ok()) co_return ipc::answer(g);
    auto state = app_state(shell);
    if (!state) co_return no_state();
    lock::touch_activity(*state->lock);
    auto result = co_await session::session_api_call(*state->session, std::move(*req));
    conn::connectivity_record(shell, *state->conn, conn::classify(result));
    if (!result.ok()) co_return fail(ipc::reject(result.error()));
    co_return ipc::JsonText(net::api_call_response_to_json(*result));
  });
  task("auth_login", [](Shell& shell, Call call) -> shell::Task<Answer> {
    Args args(call);
    auto email = args.text("email");
    if (!email.ok()) co_return fail(email.error());
    auto password = args.text("password");
    if (!password.ok()) co_return fail(password.error());
    auto otp_code = args.opt_text("otpCode");
    if (!otp_code.ok()) co_return fail(otp_code.error());
    if (auto g = ipc::ensure_main_window(call.window); !g.ok()) co_return ipc::answer(g);
    auto state = app_state(shell);
    if (!state) co_return no_state();
    auto user = co_await session::auth_login(*state->session, *state->lock, std::move(*email), std::move(*password),
                                             std::move(*otp_code));
    if (!user.ok()) co_return fail(ipc::reject(user.error()));
    co_return ipc::JsonText(session::user_json(*user));
  });
  task("auth_logout", [](Shell& shell, Call call) -> shell::Task<Answer> {
    auto reason = Args(call).opt_text("reason");
    if (!reason.ok()) co_return fail(reason.error());
    if (auto guard = ipc::ensure_main_window(call.window); !guard.ok()) co_return fail(ipc::reject(guard.error()));
    auto state = app_state(shell);
    if (!state) co_return no_state();
    co_await session::auth_logout(*state->session, reason->value_or("user"));
    co_return ipc::JsonText();
  });
  task("auth_device_login", [](Shell& shell, Call call) -> shell::Task<Answer> {
    auto pin = Args(call).text("pin");
    if (!pin.ok()) co_return fail(pin.error());
    if (auto g = ipc::ensure_main_window(call.window); !g.ok()) co_return ipc::answer(g);
    auto state = app_state(shell);
    if (!state) co_return no_state();
    auto user = co_await session::auth_device_login(*state->session, *state->lock, std::move(*pin));
    if (!user.ok()) co_return fail(ipc::reject(user.error()));
    co_return ipc::JsonText(session::user_json(*user));
  });
  task("auth_device_register", [](Shell& shell, Call call) -> shell::Task<Answer> {
    Args args(call);
    auto pin = args.text("pin");
    if (!pin.ok()) co_return fail(pin.error());
    auto otp_code = args.opt_text("otpCode");
    if (!otp_code.ok()) co_return fail(otp_code.error());
    auto name = args.opt_text("name");
    if (!name.ok()) co_return fail(name.error());
    if (auto g = ipc::ensure_main_window(call.window); !g.ok()) co_return ipc::answer(g);
    auto state = app_state(shell);
    if (!state) co_return no_state();
    auto uid = co_await session::auth_device_register(*state->session, *state->lock, std::move(*pin),
                                                      std::move(*otp_code), std::move(*name));
    if (!uid.ok()) co_return fail(ipc::reject(uid.error()));
    co_return ipc::JsonText(Json{{"deviceUid", *uid}});
  });
  task("pin_change", [](Shell& shell, Call call) -> shell::Task<Answer> {
    Args args(call);
    auto old_pin = args.text("oldPin");
    if (!old_pin.ok()) co_return fail(old_pin.error());
    auto new_pin = args.text("newPin");
    if (!new_pin.ok()) co_return fail(new_pin.error());
    if (auto g = ipc::ensure_main_window(call.window); !g.ok()) co_return ipc::answer(g);
    auto state = app_state(shell);
    if (!state) co_return no_state();
    co_return ipc::answer(co_await session::pin_change(*state->session, std::move(*old_pin), std::move(*new_pin)));
  });
  task("vault_clear_device", [](Shell& shell, Call call) -> shell::Task<Answer> {
    if (auto g = ipc::ensure_main_window(call.window); !g.ok()) co_return ipc::answer(g);
    auto state = app_state(shell);
    if (!state) co_return no_state();
    session::Session* core = state->session.get();
    co_await shell.runtime().run_blocking([core] {
      session::vault_clear_device(*core);
      return true;
    });
    co_return ipc::JsonText();
  });
  handler("clipboard_copy", [](Shell& shell, const Call& call) -> Answer {
    Args args(call);
    auto text = args.text("text");
    if (!text.ok()) return fail(text.error());
    auto clear_after_s = args.opt_u64("clearAfterS");
    if (!clear_after_s.ok()) return fail(clear_after_s.error());
    if (auto g = ipc::ensure_command_window(call.window, {"main", "receive-compact"}); !g.ok()) return ipc::answer(g);
    return ipc::answer(clipboard::clipboard_copy(shell, clipboard::clipboard_state(shell), *text, *clear_after_s));
  });
  handler("clipboard_read", [](Shell& shell, const Call& call) -> Answer {
    if (auto g = ipc::ensure_main_window(call.window); !g.ok()) return ipc::answer(g);
    auto text = clipboard::clipboard_read(shell);
    return ipc::JsonText(text ? Json(*text) : Json());
  });
  // A task, so that the window never waits for the launcher.
  task("open_external", [](Shell& shell, Call call) -> shell::Task<Answer> {
    auto url = Args(call).text("url");
    if (!url.ok()) co_return fail(url.error());
    if (auto g = ipc::ensure_main_window(call.window); !g.ok()) co_return ipc::answer(g);
    co_return ipc::answer(co_await external::open_external(shell, std::move(*url)));
  });
  handler("notify_show", [](Shell& shell, const Call& call) -> Answer {
    Args args(call);
    auto title = args.text("title");
    if (!title.ok()) return fail(title.error());
    auto body = args.opt_text("body");
    if (!body.ok()) return fail(body.error());
    if (auto g = ipc::ensure_main_window(call.window); !g.ok()) return ipc::answer(g);
    return ipc::answer(external::notify_show(shell, *title, *body));
  });
  task("export_file", [](Shell& shell, Call call) -> shell::Task<Answer> {
    Args args(call);
    auto name = args.text("name");
    if (!name.ok()) co_return fail(name.error());
    auto content = args.text("content");
    if (!content.ok()) co_return fail(content.error());
    auto encoding = args.opt_text("encoding");
    if (!encoding.ok()) co_return fail(encoding.error());
    if (auto g = ipc::ensure_main_window(call.window); !g.ok()) co_return ipc::answer(g);
    co_return ipc::answer(co_await files::export_file(shell, std::move(*name), std::move(*content), std::move(*encoding)));
  });
  task("log_export", [](Shell& shell, Call call) -> shell::Task<Answer> {
    if (auto g = ipc::ensure_main_window(call.window); !g.ok()) co_return ipc::answer(g);
    Expected<std::filesystem::path, std::string> log_dir = fail(std::string());
    if (auto folders = resolve_folders(); folders.ok()) {
      log_dir = folders->logs;
    } else {
      log_dir = fail(folders.error());
    }
    files::LogExportInfo info{std::string(kVersion), std::string(kBuild), std::string(kPlatform), std::string(kUserAgent)};
    co_return ipc::answer(co_await files::log_export(shell, std::move(log_dir), std::move(info)));
  });
  task("receive_compact_open", [](Shell& shell, Call call) -> shell::Task<Answer> {
    Args args(call);
    auto raw = args.json("args");
    if (!raw.ok()) co_return fail(raw.error());
    auto decoded = compact::args_from_json(*raw, args.repeated_fields("args"));
    if (!decoded.ok()) co_return fail(args.invalid("args", decoded.error()));
    if (auto g = ipc::ensure_main_window(call.window); !g.ok()) co_return ipc::answer(g);
    co_return ipc::answer(co_await compact::receive_compact_open(shell, std::move(*decoded)));
  });
  handler("tray_set_labels", [](Shell& shell, const Call& call) -> Answer {
    Args args(call);
    auto raw = args.json("labels");
    if (!raw.ok()) return fail(raw.error());
    auto labels = tray::labels_from_json(*raw, args.repeated_fields("labels"));
    if (!labels.ok()) return fail(args.invalid("labels", labels.error()));
    if (auto g = ipc::ensure_main_window(call.window); !g.ok()) return ipc::answer(g);
    return ipc::answer(tray::build_tray(shell, std::move(*labels)));
  });
  handler("tray_set_snapshot", [](Shell& shell, const Call& call) -> Answer {
    auto snapshot = Args(call).json("snapshot");
    if (!snapshot.ok()) return fail(snapshot.error());
    if (auto g = ipc::ensure_main_window(call.window); !g.ok()) return ipc::answer(g);
    return ipc::answer(tray::tray_set_snapshot(shell, *snapshot));
  });
  handler("tray_get_snapshot", [](Shell& shell, const Call& call) -> Answer {
    if (auto g = ipc::ensure_command_window(call.window, {"tray"}); !g.ok()) return ipc::answer(g);
    return tray::tray_get_snapshot(shell);
  });
  handler("tray_action", [](Shell& shell, const Call& call) -> Answer {
    auto action = Args(call).text("action");
    if (!action.ok()) return fail(action.error());
    if (auto g = ipc::ensure_command_window(call.window, {"tray"}); !g.ok()) return ipc::answer(g);
    return ipc::answer(tray::handle_tray_action(shell, *action));
  });
  task("update_check", [](Shell& shell, Call call) -> shell::Task<Answer> {
    if (auto g = ipc::ensure_main_window(call.window); !g.ok()) co_return ipc::answer(g);
    auto updates = shell.state().get<updater::UpdaterState>();
    if (!updates) co_return no_state();
    auto info = co_await updater::update_check(shell, *updates);
    if (!info.ok()) co_return fail(ipc::reject(info.error()));
    co_return ipc::JsonText(*info);
  });
  task("update_install", [](Shell& shell, Call call) -> shell::Task<Answer> {
    if (auto g = ipc::ensure_main_window(call.window); !g.ok()) co_return ipc::answer(g);
    auto updates = shell.state().get<updater::UpdaterState>();
    if (!updates) co_return no_state();
    co_return ipc::answer(co_await updater::update_install(shell, *updates));
  });
  handler("update_relaunch", [](Shell& shell, const Call& call) -> Answer {
    if (auto g = ipc::ensure_main_window(call.window); !g.ok()) return ipc::answer(g);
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
