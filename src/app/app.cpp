#include "app/app.hpp"

#include "base/utf8.hpp"

#include <cstdio>
#include <cstdlib>

#include "deeplink/deeplink.hpp"
#include "log/log.hpp"
#include "prefs/prefs.hpp"
#include "compact/compact.hpp"
#include "qa_probe/qa_probe.hpp"
#include "tray/tray.hpp"

namespace vorlo::app {
namespace {

// An environment variable that is set and valid UTF-8.
std::optional<std::string> env_text(const char* name) {
  const char* v = std::getenv(name);
  if (!v || !valid_utf8(v)) return std::nullopt;
  return std::string(v);
}

std::filesystem::path xdg_dir(const char* var, const char* fallback_under_home) {
  if (auto v = env_text(var); v && !v->empty() && std::filesystem::path(*v).is_absolute()) return *v;
  auto home = env_text("HOME");
  if (!home || home->empty()) return {};
  return std::filesystem::path(*home) / fallback_under_home;
}

// A failure that ends start-up with its own message rather than as a failed build.
Expected<void, std::string> broken_invariant(const SetupCaptures& captures, const std::string& message) {
  if (captures.fatal) captures.fatal(message);
  return fail(message);
}

void replace_all(std::string& s, std::string_view what) {
  for (auto pos = s.find(what); pos != std::string::npos; pos = s.find(what, pos)) s.erase(pos, what.size());
}

}  // namespace

void fatal_exit(const std::string& message) {
  log::flush();  // the lines before it come first
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  std::exit(1);
}

std::optional<std::string> cli_flag_value(const std::vector<std::string>& args, std::string_view flag) {
  const std::string with_eq = std::string(flag) + "=";
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == flag) {
      if (i + 1 < args.size() && !args[i + 1].empty()) return args[i + 1];
      return std::nullopt;
    }
    if (a.size() > with_eq.size() && a.compare(0, with_eq.size(), with_eq) == 0) return a.substr(with_eq.size());
  }
  return std::nullopt;
}

std::string choose_api_base() {
  if (auto v = env_text("VORLO_API_BASE")) return *v;
  return std::string("https://") + VORLO_API_HOST + "/api/v2";
}

Expected<Folders, std::string> resolve_folders() {
  auto data = xdg_dir("XDG_DATA_HOME", ".local/share");
  auto state = xdg_dir("XDG_STATE_HOME", ".local/state");
  if (data.empty() || state.empty()) return fail(std::string("unknown home directory"));
  return Folders{data / kIdentifier, state / kIdentifier};
}

std::string device_name() {
  std::string name;
  auto pick = [&](const char* var) -> bool {
    auto v = env_text(var);
    if (!v) return false;  // unset or not Unicode: try the next source
    name = unicode_blank(*v) ? std::string() : *v;
    return true;
  };
  if (!pick("COMPUTERNAME")) pick("HOSTNAME");
  if (name.empty()) name = "Vorlo Wallet Desktop";
  return std::string(first_chars(name + " \u00B7 Linux", 64));
}

std::string api_host(std::string_view api_base) {
  std::string s(api_base);
  replace_all(s, "/api/v2");
  replace_all(s, "https://");
  replace_all(s, "http://");
  return s;
}

void follow_session(shell::Shell& shell, session::Session& session) {
  session.on_new_generation = [&shell] {
    compact::close_compact_window(shell);
    tray::drop_tray_snapshot(shell);
  };
}

void single_instance_callback(shell::Shell& shell, const std::vector<std::string>&, const std::string&) {
  show_main_window(shell);
}

Expected<void, std::string> setup_app(shell::Shell& shell, const SetupCaptures& captures) {
  // Data and log folders.
  auto folders = resolve_folders();
  if (!folders.ok()) return fail(folders.error());

  // Logging, with its guard kept as managed state; the guard is empty when a pipeline was
  // installed already.
  auto guard = log::init_logging(folders->logs);
  if (!guard.ok()) return broken_invariant(captures, guard.error());
  shell.state().manage(std::make_shared<log::LogGuard>(guard->has_value() ? std::move(**guard) : log::LogGuard()));

  // The backend base URL and the start-up line.
  std::string api_base = choose_api_base();
  log::info(kTarget, "başlıyor", {{"api_base", net::base_url_for_log(api_base)}, {"build", kBuild}, {"ua", kUserAgent}});

  // The gateway: base URL, origin, HTTP client, allowlist. A failure is a broken start-up
  // invariant: "base api url", "origin" or "allowlist regex" with the underlying error.
  auto created = net::NetState::create(api_base, kUserAgent);
  if (!created.ok()) return broken_invariant(captures, created.error().text());
  std::shared_ptr<net::NetState> net = std::move(created).value();
  // The stop handle of the stream task, shared by the session.
  auto ws_handle = std::make_shared<ws::WsHandle>();

  // The session with the device registration's vault.
  auto device_vault = std::make_shared<vault::KeychainVault>(vault::secret_service_keychain());
  auto session = std::make_shared<session::Session>(shell, net, device_vault, ws_handle);
  follow_session(shell, *session);

  // The lock state the idle watcher and the session share.
  auto lock_state = std::make_shared<lock::LockState>();

  // The idle watcher.
  session::spawn_idle_watcher(shell, session, lock_state);

  // The application state: the preferences (once what an interrupted save left is gone), the
  // base URL, the session and the lock.
  auto state = std::make_shared<AppState>();
  state->prefs_path = folders->data / "prefs.json";
  prefs::remove_stale_temps(state->prefs_path);
  auto loaded = prefs::load(state->prefs_path);
  // The page starts from its defaults; what an unreadable file held stays on disk, and while it
  // cannot be moved out of the way nothing is written over it.
  if (loaded.kept) {
    log::warn(kTarget, "tercih dosyası okunamadı; kenara alındı",
              {{"error", *loaded.unusable}, {"kept", loaded.kept->filename().string()}});
  } else if (!loaded.keep_error.empty()) {
    log::error(kTarget, "tercih dosyası okunamadı ve kenara alınamadı",
               {{"error", *loaded.unusable}, {"move_error", loaded.keep_error}});
    state->prefs_blocked = "prefs.json could not be kept aside: " + loaded.keep_error;
  } else if (loaded.unusable) {
    log::warn(kTarget, "tercih dosyası okunamadı", {{"error", *loaded.unusable}});
  }
  state->prefs = std::move(loaded.map);
  // As the gateway read it, so that app_info names the host every request goes to.
  state->api_base = std::string(net->base_url().buffer());
  state->session = session;
  state->lock = lock_state;

  // The connectivity state the backend calls report to.
  state->conn = std::make_shared<conn::ConnectivityState>();

  // The application state, now complete, becomes managed state. Changes the blocking pool has
  // not written yet go to the file before the process ends.
  shell.state().manage(state);
  shell.on_exit([state] { (void)kv_flush(*state); });

  // Managed state of the tray, the pending update and the compact window.
  shell.state().manage(std::make_shared<tray::TrayState>());
  auto updates = std::make_shared<updater::UpdaterState>();
  if (captures.updater.ok()) {
    updates->settings = captures.updater.value();
    // An installation cut short by a crash or a power loss is completed or taken back now, before
    // the install can be read or updated again; the updater logs what it did.
    (void)updater::recover_install(updates->settings.install_dir);
  } else {
    updates->settings_error = captures.updater.error();
  }
  shell.state().manage(updates);
  shell.state().manage(std::make_shared<compact::CompactState>());
  // QA probes: the start-up probe wins when both flags are given.
  if (captures.startup_probe_path) {
    qa_probe::install_startup_probe(shell, *captures.startup_probe_path, captures.started,
                                    qa_probe::startup_timeout(captures.automation));
  } else if (captures.windows_probe_path) {
    qa_probe::install_windows_probe(shell, *captures.windows_probe_path, captures.started, captures.automation);
  }
  // Tray icon and menu, in the loop's first turn: its bus round trips stay off the main window's
  // start. The page can ask for its own labels only later, once its load has run.
  shell.post_to_main([&shell] {
    if (auto built = tray::build_tray(shell, tray::TrayLabels{}); !built.ok()) {
      log::warn(kTarget, "tepsi kurulamadı", {{"error", api_error_debug(built.error())}});
    }
  });
  // Deep links.
  deeplink::listen(shell, [&shell] { show_main_window(shell); });
  return {};
}

}  // namespace vorlo::app
