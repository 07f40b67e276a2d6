#include "shell/call_message.hpp"

#include <set>

#include <fmt/format.h>

#include "base/json_read.hpp"

namespace vorlo::shell {

namespace {

// Follows the reader's events to note the members that an argument's object repeats. Depths as
// the reader gives them: the message object starts at 0 and its keys are at 1, so the "args"
// object starts at 1 with its keys at 2, and an argument's object starts at 2 with its keys at 3.
class RepeatTracker {
 public:
  void on_event(int depth, Json::parse_event_t event, const Json& parsed) {
    using E = Json::parse_event_t;
    if (event == E::key && depth == 1) {
      member_ = parsed.get<std::string>();
    } else if (event == E::object_start && depth == 1) {
      in_args_ = member_ == "args";
      if (in_args_) repeated_.clear();  // a repeated "args": the reader keeps the last
    } else if (event == E::object_end && depth == 1) {
      in_args_ = false;
    } else if (!in_args_) {
      return;
    } else if (event == E::key && depth == 2) {
      argument_ = parsed.get<std::string>();
    } else if (event == E::object_start && depth == 2) {
      in_argument_ = true;
      seen_.clear();
    } else if (event == E::object_end && depth == 2) {
      in_argument_ = false;
    } else if (event == E::key && depth == 3 && in_argument_) {
      const auto& name = parsed.get_ref<const std::string&>();
      if (!seen_.insert(name).second) repeated_[argument_].push_back(name);
    }
  }
  RepeatedFields take() { return std::move(repeated_); }

 private:
  std::string member_;
  std::string argument_;
  bool in_args_ = false;
  bool in_argument_ = false;
  std::set<std::string> seen_;
  RepeatedFields repeated_;
};

}  // namespace

Expected<CallMessage, CallMessageError> read_call_message(std::string_view message, CallLimits limits) {
  const bool too_big = message.size() > limits.bytes;
  bool too_deep = false;
  RepeatTracker repeats;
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
    repeats.on_event(depth, event, parsed);
    return true;
  };
  Json parsed = read_json(message, keep);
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
  out.repeated_fields = repeats.take();
  return out;
}

}  // namespace vorlo::shell
