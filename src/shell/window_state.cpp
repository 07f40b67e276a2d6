/*
 * Turns the saved window-state text into settings for new windows. read_window_states parses it
 * into an object keyed by label; restore_window_options applies one entry before the window is
 * made, and window_placement extracts what is to be applied afterwards. A missing or wrongly typed
 * value is skipped, which leaves the option or default as it was.
 */
#include "shell/window_state.hpp"

#include <cstdint>

#include "base/json_depth.hpp"
#include "base/json_read.hpp"

namespace vorlo::shell {
namespace {

const Json* state_of(const Json& states, std::string_view label) {
  if (!states.is_object()) return nullptr;
  auto it = states.find(label);
  return it != states.end() && it->is_object() ? &*it : nullptr;
}

bool flag(const Json& s, const char* key) {
  auto f = s.find(key);
  return f != s.end() && f->is_boolean() && f->get<bool>();
}

}  // namespace

Json read_window_states(std::string_view content) {
  if (!json_within_depth(content)) return Json::object();
  Json states = read_json(content);
  return states.is_object() ? states : Json::object();
}

void restore_window_options(const Json& states, WindowOptions& options) {
  const Json* state = state_of(states, options.label);
  if (!state) return;
  const Json& s = *state;
  auto integer = [&](const char* k) -> std::optional<int> {
    auto f = s.find(k);
    if (f == s.end() || !f->is_number_integer()) return std::nullopt;
    auto v = f->get<std::int64_t>();
    // The 64-bit value is bounded before it is narrowed to int; 100001 counts as missing, and so
    // does a float such as 800.0.
    if (v < -100000 || v > 100000) return std::nullopt;
    return static_cast<int>(v);
  };
  auto boolean = [&](const char* k) -> std::optional<bool> {
    auto f = s.find(k);
    if (f == s.end() || !f->is_boolean()) return std::nullopt;
    return f->get<bool>();
  };
  auto w = integer("width"), h = integer("height");
  // Size is taken as a pair: width 1200 with height 0 changes neither.
  if (w && h && *w > 0 && *h > 0) {
    options.width = *w;
    options.height = *h;
  }
  // Only centring is switched off here; the coordinates themselves come from window_placement.
  if (integer("x") && integer("y")) options.centered = false;
  if (auto v = boolean("visible")) options.visible = *v;
  if (auto v = boolean("decorated")) options.decorations = *v;
}

WindowPlacement window_placement(const Json& states, std::string_view label) {
  WindowPlacement out;
  const Json* state = state_of(states, label);
  if (!state) return out;
  const Json& s = *state;
  auto x = s.find("x"), y = s.find("y");
  if (x != s.end() && y != s.end() && x->is_number_integer() && y->is_number_integer())
    out.position = std::pair<int, int>{x->get<int>(), y->get<int>()};
  out.maximized = flag(s, "maximized");
  out.fullscreen = flag(s, "fullscreen");
  return out;
}

}  // namespace vorlo::shell
