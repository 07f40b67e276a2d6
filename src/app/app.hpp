#pragma once
// Start-up and application assembly: the flag scan, `setup_app` with the managed state it
// registers, `AppState`, and bringing the main window forward.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app_config.hpp"
#include "base/expected.hpp"
#include "conn/conn.hpp"
#include "ipc/ipc.hpp"
#include "lock/lock.hpp"
#include "net/net.hpp"
#include "session/session.hpp"
#include "updater/updater.hpp"
#include "shell/shell.hpp"
#include "vault/vault.hpp"

namespace vorlo::app {

inline constexpr std::string_view kTarget = "vorlo_wallet_desktop_lib";
inline constexpr std::string_view kUserAgent = net::kUserAgent;
inline constexpr std::string_view kBuild = config::kBuild;
inline constexpr std::string_view kPlatform = config::kPlatform;
inline constexpr std::string_view kVersion = config::kVersion;
inline constexpr std::string_view kIdentifier = "com.vorlo.wallet.desktop";

using Clock = std::chrono::steady_clock;

// Outcome of one durable write of the preferences file: empty on success, else the system's text.
using PrefsDone = std::function<void(Expected<void, std::string>)>;

// The writer of the preferences file: one write at a time, on the blocking pool, each of the map
// as it stands when the write starts.
struct PrefsWrites {
  std::mutex mutex;              // held across a whole write of the file; guards the three below
  std::uint64_t durable = 0;     // changes the file holds
  std::uint64_t attempted = 0;   // changes the last write held; when above `durable`, it failed
  std::string error;             // the last failed write's text
  std::mutex queue_mutex;        // guards the two below
  std::vector<std::pair<std::uint64_t, PrefsDone>> waiting;  // change number, whom to tell
  bool draining = false;         // a job is queued or running on the blocking pool
};

// Managed state of the desktop shell and the session commands.
struct AppState {
  std::filesystem::path prefs_path;
  std::mutex prefs_mutex;
  std::map<std::string, std::string> prefs;
  std::uint64_t prefs_changes = 0;  // under prefs_mutex: every change of the map counts one
  PrefsWrites prefs_writes;
  // Set at start-up when an unreadable prefs.json could not be moved aside: every write then
  // fails with this text instead of replacing the file.
  std::string prefs_blocked;
  std::string api_base;  // the base URL as the gateway read it (its strict form)
  std::shared_ptr<session::Session> session;
  std::shared_ptr<lock::LockState> lock;
  std::shared_ptr<conn::ConnectivityState> conn;
};

// The preferences store of the page. The mutex is held only while the map is read or changed,
// never while the file is written.
std::optional<std::string> kv_get(AppState& state, const std::string& key);
// Change the map at once, on the calling thread, so kv_get sees the change before the file does;
// answer the change's number for kv_durable.
std::uint64_t kv_set(AppState& state, const std::string& key, const std::string& value);
std::uint64_t kv_remove(AppState& state, const std::string& key);
// Writes the whole map to `prefs_path` on the calling thread, one write at a time; the error is
// the system's text.
Expected<void, std::string> kv_persist(AppState& state);
// Calls `done` once change `change` is on disk, or with the text of the write that held it and
// failed; the change stays in memory either way. The write runs on the shell's blocking pool,
// after every write queued before it; `done` runs there too. Any thread.
void kv_durable(shell::Shell& shell, const std::shared_ptr<AppState>& state, std::uint64_t change, PrefsDone done);
// Writes what no write holds yet, on the calling thread. At exit, once the runtime has stopped.
Expected<void, std::string> kv_flush(AppState& state);

// Ends start-up on a broken invariant, with the failure's own message and the underlying error
// ("base api url: ..."); never returns.
using FatalFn = std::function<void(const std::string& message)>;

// What `run` hands to `setup_app`.
struct SetupCaptures {
  std::optional<std::string> startup_probe_path;
  std::optional<std::string> windows_probe_path;
  Clock::time_point started;
  // Launched by an automation driver (--automation): the test switches of the environment apply.
  bool automation = false;
  // `run` passes the process's fatal exit. Unset (tests): `setup_app` returns the message as its
  // error instead.
  FatalFn fatal;
  // The updater's settings from the configuration, or why they cannot be used.
  Expected<updater::Settings, std::string> updater = fail(std::string("no updater settings"));
};

// Writes `message` and a line break on standard error and ends the process with status 1.
[[noreturn]] void fatal_exit(const std::string& message);

// Folders of the application, resolved from the XDG base directories under the identifier.
struct Folders {
  std::filesystem::path data;
  std::filesystem::path logs;
};
Expected<Folders, std::string> resolve_folders();

// The value of one flag: "FLAG VALUE" (the next argument, when present and not empty) or
// "FLAG=VALUE". `args` are the process arguments without the program name.
std::optional<std::string> cli_flag_value(const std::vector<std::string>& args, std::string_view flag);

// The built-in base URL, or `VORLO_API_BASE` exactly as it stands when set and valid UTF-8.
std::string choose_api_base();

// From the process arguments (without the program name) to the running event loop; returns the
// exit code once the loop has ended. Main thread.
int run(std::vector<std::string> args);

// Runs once while the shell builds the application, on the main thread. Folders that cannot be
// resolved are its error (the build fails); the broken invariants of logging and the gateway go
// to `captures.fatal`.
Expected<void, std::string> setup_app(shell::Shell& shell, const SetupCaptures& captures);

using shell::show_main_window;

// Ties the windows that show a signed-in user's data to the session: each time a login, lock,
// logout or lost session begins a new generation, the compact window closes and the tray
// snapshot goes. Set before the session is used.
void follow_session(shell::Shell& shell, session::Session& session);

// A second launch of the application: bring the main window forward.
void single_instance_callback(shell::Shell& shell, const std::vector<std::string>& args, const std::string& cwd);

// The 33 commands of the page, by name.
const ipc::CommandTable& command_table();

// `app_info`'s device name: COMPUTERNAME, else HOSTNAME, else the product name; " · Linux";
// at most 64 characters.
std::string device_name();
// `api_base` without "/api/v2", "https://" and "http://".
std::string api_host(std::string_view api_base);

}  // namespace vorlo::app
