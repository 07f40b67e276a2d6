#pragma once
// Update check and install: the release manifest from the configured endpoints, the download with
// progress events to the main window, the minisign signature check against the configured key and
// its signed version, the journalled replacement of the installed files and the restart into the
// new version. The manifest format, the package layout and the install journal are described in
// docs/UPDATES.md.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/api_error.hpp"
#include "shell/shell.hpp"

namespace vorlo::updater {

inline constexpr std::string_view kTarget = "vorlo_wallet_desktop_lib::updater";
inline constexpr std::chrono::seconds kCheckTimeout{20};
inline constexpr std::uint64_t kProgressStep = 262144;
// The manifest's platform key of this build.
inline constexpr std::string_view kPlatformKey = "linux-x86_64";
// The file of the package that is the application itself, and the name its signature's trusted
// comment gives before the version.
inline constexpr std::string_view kExecutableName = "vorlo-wallet-desktop";
// A manifest answer is read up to this many bytes; a longer one fails.
inline constexpr std::uint64_t kMaxManifestBytes = 1u << 20;
// The package download's limit when the configuration names none ("maxPackageBytes").
inline constexpr std::uint64_t kDefaultMaxPackageBytes = 512u << 20;
// The whole package download, from connecting to the last byte. Besides, a download that gets
// less than a byte a second for a minute fails; a server that drips bytes ends here.
inline constexpr std::chrono::minutes kPackageTimeout{30};

struct Settings {
  std::vector<std::string> endpoints;  // tried in order
  std::string pubkey;                  // Base64 of a minisign public-key file
  std::string current_version;
  std::filesystem::path install_dir;   // the folder of the installed executable
  std::chrono::milliseconds check_timeout = kCheckTimeout;
  std::chrono::milliseconds package_timeout = kPackageTimeout;
  std::uint64_t max_package_bytes = kDefaultMaxPackageBytes;
  // Plain http to a loopback address; only tests under automation turn it on.
  bool allow_loopback_http = false;
  // The arguments the restarted process gets (relaunch_arguments of this launch's).
  std::vector<std::string> relaunch_args;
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
  // The release is the one installed already, waiting for the restart (no url, no signature).
  bool pending_restart = false;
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
// Answers the verified trusted comment.
Expected<std::string, std::string> verify_minisign(std::string_view data, std::string_view signature,
                                                   std::string_view pubkey_base64);

// The version the release key signed is the one installed: the trusted comment must read exactly
// "vorlo-wallet-desktop <version>", that version must be the manifest's and higher than the
// running one. The manifest itself is not signed, so this is what stops a downgrade.
Expected<void, std::string> check_signed_version(std::string_view trusted_comment, std::string_view offered,
                                                 std::string_view running);

// Package and manifest addresses are https; plain http only to a loopback host and only when
// `allow_loopback_http` is set.
Expected<void, std::string> check_download_url(std::string_view url, bool allow_loopback_http);

// The arguments a restart passes on: only those that select the mode ("--automation"). Deep links,
// probe flags and anything else belong to the launch that was given them.
std::vector<std::string> relaunch_arguments(const std::vector<std::string>& args);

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
// {version, currentVersion, notes, date} in this order, and "pendingRestart": true after them for
// an installed release that waits for the restart.
shell::OrderedJson update_info_json(const Release& release);

// Called between any two steps of an installation or a recovery that change the disk, with the
// step's name. Tests end the process there to see that every moment leaves a recoverable install.
using StepHook = std::function<void(std::string_view step)>;

// Unpacks a verified package (a gzip tar archive of plain files and folders) of release `version`
// and moves its files over `install_dir` under a journal, so that a process killed at any moment
// leaves either the old or the new install once recover_install has run; on a failure the old
// install is put back. The installed version is recorded with the files (installed_version), and
// a version not higher than the recorded one is refused. Installations are serialised, across
// processes too: while another process holds the folder this one fails at once. Blocking.
Expected<void, std::string> install_package(std::string_view archive, const std::filesystem::path& install_dir,
                                            std::string_view version, const StepHook& step = {});

// The version the last installation put into `install_dir`, while the executable there is still
// the one it placed; none when there is no such record or the executable was replaced since.
std::optional<std::string> installed_version(const std::filesystem::path& install_dir);

// What recover_install found. Busy: another process is installing into the folder, which is left
// alone.
enum class Recovery { Nothing, Completed, RolledBack, Cleaned, Busy };
// At start-up, before anything reads the install: completes an installation whose journal was
// written (or finishes rolling one back), and removes leftovers of one that was cut short before.
// Blocking.
Expected<Recovery, std::string> recover_install(const std::filesystem::path& install_dir, const StepHook& step = {});

// The commands. `update_check` answers the UpdateInfo or null; both run as tasks. Once an update
// is installed (installed_version), nothing older or equal is offered or installed: a check whose
// manifest offers nothing higher answers the installed release as pending restart, and installing
// that one answers at once.
shell::Task<Result<shell::OrderedJson>> update_check(shell::Shell& shell, UpdaterState& state);
shell::Task<Result<void>> update_install(shell::Shell& shell, UpdaterState& state);
// Main thread: logs and asks the shell to restart with the settings' relaunch arguments; the
// process ends.
void update_relaunch(shell::Shell& shell, const UpdaterState& state);

}  // namespace vorlo::updater
