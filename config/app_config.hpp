#pragma once
// The application configuration compiled into the executable: identity, the main window, the
// content security policy, the page permissions on the shell's own commands, service settings and
// the embedded page.

#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "window_options.hpp"

namespace vorlo::config {

// The application's version: the one place it is set (app_info, the probes, the log export and
// the automation session all read it from here).
inline constexpr std::string_view kVersion = "0.1.6";
// The build tag and the platform name, reported beside the version in the same places.
inline constexpr std::string_view kBuild = "qa";
inline constexpr std::string_view kPlatform = "linux";

struct Asset {
  std::string_view path;
  std::string_view brotli;  // the compressed bytes
};

struct AssetTable {
  // Exact path lookup ("/index.html", "/assets/..."); null when absent.
  const Asset* (*lookup)(std::string_view path) = nullptr;
  std::size_t count = 0;
  std::vector<std::string_view> script_hashes;  // "'sha256-...'" entries added to script-src
};

// The built page, generated from web/dist at build time (empty when the page was not built).
AssetTable embedded_assets();

// The default window icon: 32 x 32 RGBA pixels, rows top to bottom (4,096 bytes).
std::vector<unsigned char> default_window_icon();

struct Capability {
  std::string window;                // window label
  std::set<std::string> commands;    // full names, "plugin:event|listen"
};

struct AppConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string package_name;
  WindowOptions main_window;
  std::string csp;  // without the script hashes
  std::vector<Capability> capabilities;
  nlohmann::json plugins;  // service settings keyed by service name
  AssetTable assets;

  // Whether the page in `window` may call the shell command `command`.
  bool allows(std::string_view window, std::string_view command) const;
};

// Builds the configuration. Start-up calls it once on a thread with an 8 MiB stack.
AppConfig build_app_config();

}  // namespace vorlo::config
