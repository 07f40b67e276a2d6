#pragma once
// The command dispatcher: exact name matching, argument reading by key, the window guards and
// the answer of every call (a JSON value, or the JSON form of ApiError).
//
// Each row of a command table names its arguments and the windows it serves. The dispatcher reads
// the arguments in row order (the first that fails rejects the call with the shell's text), then
// applies the row's window guard, and only then runs the body; a body never checks its window.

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

#include "base/api_error.hpp"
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
Result<void> ensure_command_window(std::string_view label, std::span<const std::string_view> allowed);
Result<void> ensure_command_window(std::string_view label, std::initializer_list<std::string_view> allowed);

// The windows a command serves: any window (no guard), "main" (`ensure_main_window`) or a list
// of labels (`ensure_command_window`).
struct Windows {
  enum class Guard : std::uint8_t { Any, Main, List };
  Guard guard = Guard::Any;
  std::vector<std::string_view> labels;  // List only

  static Windows any() { return {}; }
  static Windows main() { return {Guard::Main, {}}; }
  static Windows only(std::initializer_list<std::string_view> labels) { return {Guard::List, labels}; }
  bool serves(std::string_view label) const;
};

// The row's guard applied to the calling window's label.
Result<void> ensure_window(const Windows& windows, std::string_view label);

// One argument of a row: its key, and the reader that must accept it before the guard runs.
struct ArgSpec {
  std::string_view key;
  Expected<void, Rejection> (*check)(const Args& args, std::string_view key);
};

// The argument `key` as `read` (a reader of Args, or a function of (const Args&, key) answering
// Expected<T, Rejection>) takes it.
template <auto read>
ArgSpec arg(std::string_view key) {
  return {key, [](const Args& args, std::string_view k) -> Expected<void, Rejection> {
            auto value = std::invoke(read, args, k);
            if (!value.ok()) return fail(std::move(value).error());
            return {};
          }};
}
inline ArgSpec text_arg(std::string_view key) { return arg<&Args::text>(key); }
inline ArgSpec opt_text_arg(std::string_view key) { return arg<&Args::opt_text>(key); }
inline ArgSpec u64_arg(std::string_view key) { return arg<&Args::u64>(key); }
inline ArgSpec opt_u64_arg(std::string_view key) { return arg<&Args::opt_u64>(key); }
inline ArgSpec json_arg(std::string_view key) { return arg<&Args::json>(key); }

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

// One row: the name, the body with where it runs, the arguments in the order they are read, and
// the windows served (a row that names neither takes any arguments and serves every window).
struct Command {
  std::string_view name;
  std::variant<HandlerFn, TaskFn, StagedFn> run;
  std::vector<ArgSpec> args = {};
  Windows windows = {};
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
// answers "Command {} not found"). A handler or staged row reads its arguments and applies its
// guard on the calling thread; a task row does both first thing in its task. Main thread.
bool invoke_handler(Shell& shell, const CommandTable& table, Call call);

}  // namespace vorlo::ipc
