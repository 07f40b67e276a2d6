#pragma once
// Reading the page's call message: {"cmd": name, "args": value}. The arguments get a nesting
// and a size limit before any copy of them is made (copying a value recurses).

#include <cstddef>
#include <string>
#include <string_view>

#include "base/expected.hpp"
#include "shell/shell.hpp"

namespace vorlo::shell {

inline constexpr std::size_t kMaxCallArgsDepth = 128;
// Exports carry whole files in their arguments; nothing the page sends comes near this.
inline constexpr std::size_t kMaxCallBytes = 64u << 20;

struct CallMessage {
  std::string command;
  Json args = Json::object();
  // Repeated members of each argument's object (a typed argument refuses them; the parsed value
  // cannot show them).
  RepeatedFields repeated_fields;
};

struct CallMessageError {
  std::string command;  // empty when the message names no command
  std::string text;     // "invalid call", or the "invalid args" text for `command`
};

struct CallLimits {
  std::size_t depth = kMaxCallArgsDepth;
  std::size_t bytes = kMaxCallBytes;
};

Expected<CallMessage, CallMessageError> read_call_message(std::string_view message, CallLimits limits = {});

}  // namespace vorlo::shell
