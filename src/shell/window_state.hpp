#pragma once
// The window-state file: per window label, the size, place and flags saved when the window
// closed. Read once at start-up; what it holds is only ever a hint for the next windows.

#include <optional>
#include <string_view>
#include <utility>

#include "shell/shell.hpp"

namespace vorlo::shell {

// The file's states by label: its object, or an empty object for anything else. Text nested
// deeper than the JSON limit is not read (writing it back would recurse without end).
Json read_window_states(std::string_view content);

// Before a window exists: its saved size (both sides in 1..100000), a saved place (the window
// is then not centred), "visible" and "decorated".
void restore_window_options(const Json& states, WindowOptions& options);

// Once it exists: where to move it and whether it goes maximised or full screen.
struct WindowPlacement {
  std::optional<std::pair<int, int>> position;
  bool maximized = false;
  bool fullscreen = false;
};
WindowPlacement window_placement(const Json& states, std::string_view label);

}  // namespace vorlo::shell
