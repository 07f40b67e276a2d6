#include "app_config.hpp"

#include <algorithm>
#include <cmath>

namespace vorlo::config {
namespace {

// Commands of the shell's own groups that every page may call.
std::set<std::string> core_default_set() {
  const std::pair<const char*, std::vector<const char*>> groups[] = {
      {"app",
       {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "supports_multiple_windows",
        "shell_version", "version"}},
      {"event", {"emit", "emit_to", "listen", "unlisten"}},
      {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
      {"menu",
       {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup", "prepend",
        "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp",
        "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon", "set_text",
        "text"}},
      {"path",
       {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}},
      {"resources", {"close"}},
      {"tray",
       {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template",
        "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}},
      {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
      {"window",
       {"activity_name", "available_monitors", "current_monitor", "cursor_position", "get_all_windows",
        "inner_position", "inner_size", "internal_toggle_maximize", "is_always_on_top", "is_closable",
        "is_decorated", "is_enabled", "is_focused", "is_fullscreen", "is_maximizable", "is_maximized",
        "is_minimizable", "is_minimized", "is_resizable", "is_visible", "monitor_from_point", "outer_position",
        "outer_size", "primary_monitor", "scale_factor", "scene_identifier", "theme", "title"}},
  };
  std::set<std::string> out;
  for (const auto& [group, commands] : groups) {
    for (const char* c : commands) out.insert(std::string("plugin:") + group + "|" + c);
  }
  return out;
}

// Distance from point p to the segment a-b.
double segment_distance(double px, double py, double ax, double ay, double bx, double by) {
  double dx = bx - ax, dy = by - ay;
  double t = std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
  double cx = ax + t * dx - px, cy = ay + t * dy - py;
  return std::sqrt(cx * cx + cy * cy);
}

}  // namespace

bool AppConfig::allows(std::string_view window, std::string_view command) const {
  for (const auto& cap : capabilities) {
    if (cap.window == window && cap.commands.count(std::string(command))) return true;
  }
  return false;
}

std::vector<unsigned char> default_window_icon() {
  // The product mark: a "V" of two light strokes with a short bar beneath, on opaque navy.
  constexpr int kSize = 32;
  const double strokes[][4] = {{8.5, 8.5, 16, 23}, {23.5, 8.5, 16, 23}, {12, 26, 20, 26}};
  std::vector<unsigned char> px(kSize * kSize * 4);
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      double d = 1e9;
      for (const auto& s : strokes) d = std::min(d, segment_distance(x + 0.5, y + 0.5, s[0], s[1], s[2], s[3]));
      double ink = std::clamp(2.0 - d, 0.0, 1.0);  // strokes 3 px wide with a soft edge
      unsigned char* p = &px[(y * kSize + x) * 4];
      p[0] = static_cast<unsigned char>(3 + ink * (236 - 3));
      p[1] = static_cast<unsigned char>(21 + ink * (242 - 21));
      p[2] = static_cast<unsigned char>(41 + ink * (250 - 41));
      p[3] = 255;
    }
  }
  return px;
}

AppConfig build_app_config() {
  AppConfig c;
  c.product_name = "Vorlo Wallet";
  c.version = std::string(kVersion);
  c.identifier = "com.vorlo.wallet.desktop";
  c.package_name = "vorlo-wallet-desktop";

  auto& w = c.main_window;
  w.label = "main";
  w.url = "index.html";
  w.title = "Vorlo Wallet";
  w.width = 1200;
  w.height = 800;
  w.min_size = {{960, 640}};
  w.centered = true;
  w.resizable = true;
  w.decorations = true;
  w.visible = true;
  w.focused = true;

  // connect-src names the shell's HTTP IPC origin; this shell answers calls over its script
  // message channel, so the origin is never served and nothing can be fetched from it.
  c.csp =
      "default-src 'none'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; "
      "font-src 'self'; connect-src ipc: http://ipc.localhost; media-src 'self' blob:; worker-src 'self' blob:; "
      "frame-src 'none'; object-src 'none'; base-uri 'none'; form-action 'none'";

  const auto core = core_default_set();
  for (const char* label : {"main", "receive-compact", "tray"}) c.capabilities.push_back({label, core});
  c.capabilities.push_back({"receive-compact", {"plugin:window|close"}});

  // The release key is a deployment setting: the Base64 of the minisign public-key file whose
  // secret half signs the release packages. The manifest endpoints are tried in this order. A
  // package download longer than maxPackageBytes fails (the whole package is held in memory).
  c.plugins = {
      {"deep-link", {{"desktop", {{"schemes", {"vorlowallet"}}}}}},
      {"updater",
       {{"endpoints",
         {"https://vorlowallet.example/download/desktop/latest.json", "https://vorlo.example/wallet/desktop/latest.json"}},
        {"pubkey",
         "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgMzMxRTNBMjE1OTQyN0M5MApSV1NRZkVKWklUb2VNeVA2NWtGOWtsUjZiSW92"
         "NmpwRXREaEV2TVNlRHp1NCsvQUdHYUhPL0hkTQo="},
        {"maxPackageBytes", 512 * 1024 * 1024},
        {"windows", {{"installMode", "passive"}}}}},
  };
  c.assets = embedded_assets();
  return c;
}

}  // namespace vorlo::config
