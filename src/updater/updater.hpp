#pragma once
// Update check and install: the release manifest from the configured endpoints, the download with
// progress events to the main window, the minisign signature check against the configured key,
// the atomic replacement of the installed files and the restart into the new version.
// The manifest format and the package layout are described in docs/UPDATES.md.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ipc/api_error.hpp"
#include "shell/shell.hpp"

namespace vorlo::updater {

inline constexpr std::string_view kTarget = "vorlo_wallet_desktop_lib::updater";
inline constexpr std::chrono::seconds kCheckTimeout{20};
inline constexpr std::uint64_t kProgressStep = 262144;
// The manifest's platform key of this build.
inline constexpr std::string_view kPlatformKey = "linux-x86_64";
// The file of the package that is the application itself.
inline constexpr std::string_view kExecutableName = "vorlo-wallet-desktop";

struct Settings {
  std::vector<std::string> endpoints;  // tried in order
  std::string pubkey;                  // Base64 of a minisign public-key file
  std::string current_version;
  std::filesystem::path install_dir;   // the folder of the installed executable
  std::chrono::milliseconds check_timeout = kCheckTimeout;
};

// The settings of the "updater" service in the configuration's plugin table.
Expected<Settings, std::string> settings_from_plugins(const shell::Json& plugins, std::string current_version,
                                                      std::filesystem::path install_dir);

// A release offered by a manifest for this platform.
struct Release {
  std::string version;
  std::string current_version;
  std::optional<std::string> notes;
  std::optional<std::string> date;  // the publication time in the answer's date form
  std::string url;
  std::string signature;  // the minisign signature file's text
};

// Managed state: the settings and the update found by the last successful check.
struct UpdaterState {
  Settings settings;
  std::optional<std::string> settings_error;  // the configuration gave no usable settings
  std::mutex mutex;  // over `pending`, held only to copy, replace or clear it
  std::optional<Release> pending;
};

// Semantic versions ("1.2.3", "1.2.3-beta.1"); none when `text` is not one.
struct Version {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre;
};
std::optional<Version> parse_version(std::string_view text);
// <0, 0, >0 as a is lower than, equal to or higher than b (build metadata is ignored).
int compare_versions(const Version& a, const Version& b);

// An RFC 3339 time as "2026-12-14 9:05:00.0 +00:00:00"; none when it cannot be read.
std::optional<std::string> format_pub_date(std::string_view rfc3339);

// The release of a manifest for `platform`, or none when it offers no higher version than
// `current`. Errors name what is wrong with the manifest.
Expected<std::optional<Release>, std::string> read_manifest(std::string_view text, std::string_view platform,
                                                            std::string_view current);

// Verifies a minisign signature (legacy "Ed" and prehashed "ED", with the trusted comment's
// global signature) of `data` against `pubkey_base64`, the Base64 text of the public-key file.
Expected<void, std::string> verify_minisign(std::string_view data, std::string_view signature,
                                            std::string_view pubkey_base64);

// Which chunks of a download send a progress event: one after every kProgressStep bytes since
// the last event, and one when a known total has been reached.
class ProgressCounter {
 public:
  // The cumulative count to report for this chunk, when one is due.
  std::optional<std::uint64_t> on_chunk(std::uint64_t length, std::optional<std::uint64_t> total);
  std::uint64_t downloaded() const { return downloaded_; }

 private:
  std::uint64_t downloaded_ = 0;
  std::uint64_t reported_ = 0;
};

// {"downloaded", "total"} in this order; total null when unknown.
shell::OrderedJson progress_json(std::uint64_t downloaded, std::optional<std::uint64_t> total);
// {version, currentVersion, notes, date} in this order.
shell::OrderedJson update_info_json(const Release& release);

// Unpacks a verified package (a gzip tar archive) and moves its files over `install_dir`; on any
// failure the installed files are left as they were. Blocking.
Expected<void, std::string> install_package(std::string_view archive, const std::filesystem::path& install_dir);

// The commands. `update_check` answers the UpdateInfo or null; both run as tasks.
shell::Task<Result<shell::OrderedJson>> update_check(shell::Shell& shell, UpdaterState& state);
shell::Task<Result<void>> update_install(shell::Shell& shell, UpdaterState& state);
// Main thread: logs and asks the shell to restart; the process ends.
void update_relaunch(shell::Shell& shell);

}  // namespace vorlo::updater
