#pragma once
// The command dispatcher: exact name matching, argument reading by key, the window guards and
// the answer of every call (a JSON value, or the JSON form of ApiError).
//
// Each row of a command table names its arguments and the windows it serves. The dispatcher reads
// the arguments in row order (the first that fails rejects the call with the shell's text), then
// applies the row's window guard, and only then runs the body with the values read; a body never
// sees the call, so it neither checks its window nor reads an argument its row did not name.

#include <concepts>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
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

// One argument of a row: its key, and the reader that must accept it before the guard runs. The
// body receives what the reader answered, as a T.
template <class T>
struct Arg {
  std::string_view key;
  Expected<T, Rejection> (*read)(const Args& args, std::string_view key);
};

// The argument `key` as `read` (a reader of Args, or a function of (const Args&, key) answering
// Expected<T, Rejection>) takes it.
template <auto read>
auto arg(std::string_view key) {
  using T = std::decay_t<decltype(std::invoke(read, std::declval<const Args&>(), key).value())>;
  return Arg<T>{key, [](const Args& args, std::string_view k) -> Expected<T, Rejection> {
                  return std::invoke(read, args, k);
                }};
}
inline Arg<std::string> text_arg(std::string_view key) { return arg<&Args::text>(key); }
inline Arg<std::optional<std::string>> opt_text_arg(std::string_view key) { return arg<&Args::opt_text>(key); }
inline Arg<std::uint64_t> u64_arg(std::string_view key) { return arg<&Args::u64>(key); }
inline Arg<std::optional<std::uint64_t>> opt_u64_arg(std::string_view key) { return arg<&Args::opt_u64>(key); }
inline Arg<Json> json_arg(std::string_view key) { return arg<&Args::json>(key); }

// A row's arguments, in the order they are read; `{}` for none.
template <class... T>
struct Takes {
  std::tuple<Arg<T>...> args;
};
template <class... T>
Takes<T...> takes(Arg<T>... args) {
  return {{std::move(args)...}};
}

// A body bound to the arguments of one call.
// Answers on the thread that delivered the call, before invoke_handler returns.
using HandlerFn = std::function<Answer(Shell&)>;
// Runs as a task on the asynchronous runtime; the call stays open until it answers.
using TaskFn = std::function<shell::Task<Answer>(Shell&)>;
// Runs on the thread that delivered the call, before invoke_handler returns, and hands back the
// task that answers it, which then runs on the asynchronous runtime. What must happen in the order
// the page sent its calls (reading the arguments, changing state) belongs in the first part; the
// task only waits for what takes long.
struct StagedFn {
  std::function<shell::Task<Answer>(Shell&)> start;
};

// Reads a call's arguments in row order and binds the body to them, or answers the first refusal.
template <class Fn>
using Binder = std::function<Expected<Fn, Rejection>(const Call&)>;

// One row: the name, the body with where it runs, bound to the arguments the row reads, and the
// windows served (a row that names none serves every window).
struct Command {
  std::string_view name;
  std::variant<Binder<HandlerFn>, Binder<TaskFn>, Binder<StagedFn>> run;
  Windows windows = {};
};

namespace detail {

// The parameters a body takes after the shell: a lambda that is not generic, or a function.
template <class Body>
struct BodyParams : BodyParams<decltype(&Body::operator())> {};
template <class C, class R, class... P>
struct BodyParams<R (C::*)(Shell&, P...) const> {
  using type = std::tuple<P...>;
};
template <class C, class R, class... P>
struct BodyParams<R (C::*)(Shell&, P...)> : BodyParams<R (C::*)(Shell&, P...) const> {};
template <class R, class... P>
struct BodyParams<R (*)(Shell&, P...)> {
  using type = std::tuple<P...>;
};

template <class Fn, class Body, class... T>
Binder<Fn> bind(Takes<T...> takes, Body body) {
  // The body receives exactly what the row read: another type, order or count does not compile.
  static_assert(std::is_same_v<typename BodyParams<Body>::type, std::tuple<T...>>,
                "a body takes the shell, then its row's arguments in row order, by value, of the readers' types");
  // A task's frame outlives the bound body: it may hold only its parameters.
  static_assert(std::is_same_v<Fn, HandlerFn> || std::is_empty_v<Body> || std::is_pointer_v<Body>,
                "the body of a task or staged row captures nothing");
  return [takes = std::move(takes), body = std::move(body)](const Call& call) -> Expected<Fn, Rejection> {
    Args args(call);
    std::tuple<std::optional<T>...> read;
    std::optional<Rejection> refused;
    // In row order; the first refusal ends the reading.
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      (
          [&] {
            if (refused) return;
            const auto& taken = std::get<I>(takes.args);
            auto value = taken.read(args, taken.key);
            if (value.ok()) {
              std::get<I>(read).emplace(std::move(value).value());
            } else {
              refused.emplace(std::move(value).error());
            }
          }(),
          ...);
    }(std::index_sequence_for<T...>{});
    if (refused) return fail(std::move(*refused));
    auto run = [body, values = std::apply([](auto&... v) { return std::tuple<T...>(std::move(*v)...); }, read)](
                   Shell& shell) mutable {
      return std::apply([&](auto&... v) { return body(shell, std::move(v)...); }, values);
    };
    if constexpr (std::is_same_v<Fn, StagedFn>) {
      return StagedFn{std::move(run)};
    } else {
      return Fn(std::move(run));
    }
  };
}

}  // namespace detail

// The rows of a table: name, arguments, windows, and the body, which takes the shell and then the
// values of the row's arguments (ipc::takes) in the same order and of the readers' types, so it
// can read nothing the row did not admit.
template <class Body, class... T>
Command handler(std::string_view name, Takes<T...> args, Windows windows, Body body) {
  return {name, Binder<HandlerFn>(detail::bind<HandlerFn>(std::move(args), std::move(body))), std::move(windows)};
}
template <class Body, class... T>
Command task(std::string_view name, Takes<T...> args, Windows windows, Body body) {
  return {name, Binder<TaskFn>(detail::bind<TaskFn>(std::move(args), std::move(body))), std::move(windows)};
}
template <class Body, class... T>
Command staged(std::string_view name, Takes<T...> args, Windows windows, Body body) {
  return {name, Binder<StagedFn>(detail::bind<StagedFn>(std::move(args), std::move(body))), std::move(windows)};
}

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
