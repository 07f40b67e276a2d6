#include "shell/call_message.hpp"

#include <fmt/format.h>

namespace vorlo::shell {

Expected<CallMessage, CallMessageError> read_call_message(std::string_view message, CallLimits limits) {
  const bool too_big = message.size() > limits.bytes;
  bool too_deep = false;
  // The reader calls back with the depth of each value (the message object is 0, its members'
  // values 1). Discarded values are never built; the reader itself does not recurse.
  auto keep = [&](int depth, Json::parse_event_t event, Json& parsed) {
    using E = Json::parse_event_t;
    if (event == E::key && depth == 1 && too_big && parsed == "args") return false;
    if ((event == E::object_start || event == E::array_start) &&
        static_cast<std::size_t>(depth) > limits.depth) {
      too_deep = true;
      return false;
    }
    return true;
  };
  Json parsed = Json::parse(message, keep, false);
  CallMessageError error{"", "invalid call"};
  if (!parsed.is_object()) return fail(std::move(error));
  auto cmd = parsed.find("cmd");
  if (cmd == parsed.end() || !cmd->is_string()) return fail(std::move(error));
  CallMessage out;
  out.command = cmd->get<std::string>();
  if (too_big || too_deep) {
    error.command = out.command;
    error.text = fmt::format("invalid args `args` for command `{}`: {}", out.command,
                             too_big ? fmt::format("arguments larger than {} bytes", limits.bytes)
                                     : fmt::format("arguments nested deeper than {} levels", limits.depth));
    return fail(std::move(error));
  }
  if (auto a = parsed.find("args"); a != parsed.end()) out.args = std::move(*a);
  return out;
}

}  // namespace vorlo::shell
