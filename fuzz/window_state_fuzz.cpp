// The window-state file on arbitrary bytes: read as an object of states or afresh, the restored
// sizes stay within the limits, and the states can be written back (as the shell does on close)
// and read again unchanged. Nothing follows a value read.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "json_end.hpp"
#include "shell/window_state.hpp"

namespace {

using vorlo::shell::Json;

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  const Json states = vorlo::shell::read_window_states(text);
  check(states.is_object());
  if (!states.empty()) check(vorlo::fuzz::nothing_after_value(text));

  std::vector<std::string> labels = {"main", "tray", "compact"};
  for (const auto& [label, state] : states.items()) {
    if (labels.size() > 16) break;
    labels.push_back(label);
  }
  for (const auto& label : labels) {
    vorlo::shell::WindowOptions options;
    options.label = label;
    options.centered = true;
    vorlo::shell::restore_window_options(states, options);
    if (options.width != 800 || options.height != 600)
      check(options.width > 0 && options.width <= 100000 && options.height > 0 && options.height <= 100000);
    (void)vorlo::shell::window_placement(states, label);
  }

  const std::string written = states.dump(-1, ' ', false, Json::error_handler_t::replace);
  check(vorlo::shell::read_window_states(written) == states);
  return 0;
}
