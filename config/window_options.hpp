#pragma once
// What a window is made with: the configuration's main window, and every window the shell opens.
// The shell takes the type from here; the configuration includes nothing of the shell.

#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace vorlo::config {

struct WindowOptions {
  std::string label;
  std::string url;  // relative to the asset protocol, e.g. "index.html?win=tray"
  std::string title;
  int width = 800;
  int height = 600;
  std::optional<std::pair<int, int>> min_size;
  bool resizable = true;
  bool decorations = true;
  bool always_on_top = false;
  bool visible = true;
  bool focused = true;
  bool centered = false;
  bool skip_taskbar = false;
  // Composited through OpenGL; off, the page is painted on the CPU, which saves the compositor's
  // memory (well over 50 MB a page where OpenGL is Mesa's software renderer) for small pages.
  bool accelerated = true;
  // Injected into the main frame before the page's own scripts, on every load.
  std::string init_script;
  // Called on the main thread when the window gains (true) or loses (false) the focus.
  std::function<void(bool)> on_focus_changed;
};

}  // namespace vorlo::config
