#pragma once
// The command dispatcher: exact name matching, argument reading by key, the window guards and
// the answer of every call (a JSON value, or the JSON form of ApiError).

#include <concepts>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ipc/api_error.hpp"
#include "shell/shell.hpp"

namespace vorlo::ipc {

using shell::Call;
using shell::Shell;

inline constexpr std::string_view kTarget = "vorlo_wallet_desktop_lib::ipc";

using shell::JsonText;
using shell::OrderedJson;

// What a call is rejected with: the JSON form of an ApiError, or the shell's own text.
using Rejection = JsonText;
using Answer = Expected<JsonText, Rejection>;

Rejection reject(const ApiError& error);

// Turns a command's result into an answer; T must convert to JSON.
template <class T>
Answer answer(Result<T> result) {
  if (!result.ok()) return fail(reject(result.error()));
  if constexpr (std::is_same_v<T, Json> || std::is_same_v<T, OrderedJson> || std::is_same_v<T, JsonText>) {
    return JsonText(std::move(result).value());
  } else {
    return JsonText(Json(std::move(result).value()));
  }
}
inline Answer answer(Result<void> result) {
  if (!result.ok()) return fail(reject(result.error()));
  return JsonText();
}

// Reads the arguments of one call by key. Failures carry the shell's argument texts.
class Args {
 public:
  explicit Args(const Call& call) : call_(call) {}

  Expected<std::string, Rejection> text(std::string_view key) const;
  Expected<std::optional<std::string>, Rejection> opt_text(std::string_view key) const;
  Expected<std::uint64_t, Rejection> u64(std::string_view key) const;
  Expected<std::optional<std::uint64_t>, Rejection> opt_u64(std::string_view key) const;
  Expected<std::uint32_t, Rejection> u32(std::string_view key) const;
  Expected<std::optional<std::uint32_t>, Rejection> opt_u32(std::string_view key) const;
  Expected<std::optional<bool>, Rejection> opt_bool(std::string_view key) const;
  // Any JSON value; a missing key is an error, null is a value.
  Expected<Json, Rejection> json(std::string_view key) const;
  // The value of a present, non-null key, or none.
  std::optional<Json> opt_json(std::string_view key) const;
  // The member names that the object given for `key` repeats, in the order of the text.
  std::span<const std::string> repeated_fields(std::string_view key) const;

  // "invalid args `{key}` for command `{command}`: {message}"
  Rejection invalid(std::string_view key, std::string_view message) const;
  // "command {command} missing required key {key}"
  Rejection missing(std::string_view key) const;

 private:
  const Json* find(std::string_view key) const;
  const Call& call_;
};

// The reader's description of an unexpected JSON value: `string "x"`, `integer `-1``, `map`...
std::string describe_json_value(const Json& value);

// A record of text fields named `type`: an object with every field of `names` (unknown keys
// ignored; a field that `repeated` names, a member the object repeats, is refused as
// "duplicate field `name`") or an array of exactly the texts in field order. Fills `fields`, in
// the order of `names`; the error is the reader's text.
Expected<void, std::string> read_text_record(const Json& value, std::string_view type,
                                             std::span<const std::string_view> names,
                                             std::span<std::string* const> fields,
                                             std::span<const std::string> repeated = {});

// The label must be exactly "main"; otherwise a WARN line and Bridge "forbidden window".
Result<void> ensure_main_window(std::string_view label);
// The label must be one of `allowed`; otherwise a WARN line and Bridge "forbidden window".
Result<void> ensure_command_window(std::string_view label, std::initializer_list<std::string_view> allowed);

// Answers on the thread that delivered the call, before invoke_handler returns.
using HandlerFn = std::function<Answer(Shell&, const Call&)>;
// Runs as a task on the asynchronous runtime; the call stays open until it answers.
using TaskFn = std::function<shell::Task<Answer>(Shell&, Call)>;
// Runs on the thread that delivered the call, before invoke_handler returns, and hands back the
// task that answers it, which then runs on the asynchronous runtime. What must happen in the order
// the page sent its calls (reading the arguments, changing state) belongs in the first part; the
// task only waits for what takes long.
struct StagedFn {
  std::function<shell::Task<Answer>(Shell&, const Call&)> start;
};

struct Command {
  std::string_view name;
  std::variant<HandlerFn, TaskFn, StagedFn> run;
};

class CommandTable {
 public:
  explicit CommandTable(std::vector<Command> commands);
  const Command* find(std::string_view name) const;
  const std::vector<Command>& commands() const { return commands_; }

 private:
  std::vector<Command> commands_;
};

// Dispatches one call: returns false when no command has exactly this name (the shell then
// answers "Command {} not found"). Main thread.
bool invoke_handler(Shell& shell, const CommandTable& table, Call call);

}  // namespace vorlo::ipc
