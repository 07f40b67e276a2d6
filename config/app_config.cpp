#include "app_config.hpp"

namespace vorlo::config {

bool AppConfig::allows(std::string_view window, std::string_view command) const {
  for (const auto& cap : capabilities) {
    if (cap.window == window && cap.commands.count(std::string(command))) return true;
  }
  return false;
}

AppConfig build_app_config() {
  AppConfig c;
  c.product_name = "Vorlo Wallet";
  c.version = "0.1.6";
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

  c.csp =
      "default-src 'none'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; "
      "font-src 'self'; connect-src ipc: http://ipc.localhost; media-src 'self' blob:; worker-src 'self' blob:; "
      "frame-src 'none'; object-src 'none'; base-uri 'none'; form-action 'none'";

  // The granted command table is completed with the shell's permission manifests.
  std::set<std::string> core = {"plugin:event|emit", "plugin:event|emit_to", "plugin:event|listen",
                                "plugin:event|unlisten"};
  for (const char* label : {"main", "receive-compact", "tray"}) c.capabilities.push_back({label, core});
  c.capabilities.push_back({"receive-compact", {"plugin:window|close"}});

  c.plugins = {
      {"deep-link", {{"desktop", {{"schemes", {"vorlowallet"}}}}}},
  };
  return c;
}

}  // namespace vorlo::config
