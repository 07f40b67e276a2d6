/*
 * Finds the row for a page's call, reads its arguments, checks the calling window, runs the body
 * and settles the call's resolver. Control enters at invoke_handler, which looks the name up and
 * picks one of three paths by the kind of body; each path goes through admit, where the row's
 * binder reads by way of Args and ensure_window follows. Refusals travel as Rejection values, and
 * exceptions caught around a body become one through stray_exception. The Call is the shared
 * state: Args only refers to it, so it has to outlive the reading, and the asynchronous paths move
 * it into their task.
 */
#include "ipc/ipc.hpp"

#include <algorithm>
#include <exception>
#include <limits>

#include <fmt/format.h>

#include "log/log.hpp"

namespace vorlo::ipc {

Rejection reject(const ApiError& error) { return api_error_to_json(error); }

// Strings go through dump, so they appear quoted and escaped: the text ab gives string "ab". The
// wording becomes part of the rejection texts built below.
std::string describe_json_value(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return fmt::format("boolean `{}`", value.get<bool>() ? "true" : "false");
    case Json::value_t::number_integer: return fmt::format("integer `{}`", value.get<std::int64_t>());
    case Json::value_t::number_unsigned: return fmt::format("integer `{}`", value.get<std::uint64_t>());
    // dump keeps the fraction of a whole float, so 1.0 reads as 1.0 and not as an integer.
    case Json::value_t::number_float: return fmt::format("floating point `{}`", value.dump());
    case Json::value_t::string: return fmt::format("string {}", value.dump());
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    default: return "value";
  }
}

// Null means the key is absent, which differs from a present JSON null. Arguments that are not an
// object count as having no keys, so required readers answer "missing" and optional ones answer
// none. The pointer leads into the call and is good only as long as the call is.
const Json* Args::find(std::string_view key) const {
  if (!call_.args.is_object()) return nullptr;
  auto it = call_.args.find(std::string(key));
  return it == call_.args.end() ? nullptr : &*it;
}

// The rejection is a bare JSON string, not the object form that reject builds from an ApiError.
Rejection Args::invalid(std::string_view key, std::string_view message) const {
  return JsonText(Json(fmt::format("invalid args `{}` for command `{}`: {}", key, call_.command, message)));
}

// The text is nested in that of invalid: key id of command x gives "invalid args `id` for command
// `x`: command x missing required key id".
Rejection Args::missing(std::string_view key) const {
  return invalid(key, fmt::format("command {} missing required key {}", call_.command, key));
}

namespace {

// Accepts whole numbers from 0 to `max`; `type` only names the expected type in the error. With
// the u32 maximum, 4294967295 passes and 4294967296 is an invalid value, while 1.0 is stored as a
// float and so is an invalid type.
Expected<std::uint64_t, std::string> read_unsigned(const Json& v, std::uint64_t max, std::string_view type) {
  // Unsigned has to be tested first: is_number_integer is also true for unsigned values, and
  // reading one above the int64 maximum as signed would turn it negative.
  if (v.is_number_unsigned()) {
    auto n = v.get<std::uint64_t>();
    if (n > max) return fail(fmt::format("invalid value: integer `{}`, expected {}", n, type));
    return n;
  }
  if (v.is_number_integer()) {
    auto n = v.get<std::int64_t>();
    // The sign is checked before the cast, since -1 cast to uint64 is 18446744073709551615 and
    // would pass the u64 limit.
    if (n < 0) return fail(fmt::format("invalid value: integer `{}`, expected {}", n, type));
    if (static_cast<std::uint64_t>(n) > max) return fail(fmt::format("invalid value: integer `{}`, expected {}", n, type));
    return static_cast<std::uint64_t>(n);
  }
  return fail(fmt::format("invalid type: {}, expected {}", describe_json_value(v), type));
}

}  // namespace

// A JSON null is present but not a string, so it is refused as an invalid type and not as a
// missing key.
Expected<std::string, Rejection> Args::text(std::string_view key) const {
  const Json* v = find(key);
  if (!v) return fail(missing(key));
  if (!v->is_string()) return fail(invalid(key, fmt::format("invalid type: {}, expected a string", describe_json_value(*v))));
  return v->get<std::string>();
}

// Absent and null both give none, but a value of another type is still an error, so a wrong
// argument is not silently dropped.
Expected<std::optional<std::string>, Rejection> Args::opt_text(std::string_view key) const {
  const Json* v = find(key);
  if (!v || v->is_null()) return std::optional<std::string>{};
  if (!v->is_string()) return fail(invalid(key, fmt::format("invalid type: {}, expected a string", describe_json_value(*v))));
  return std::optional<std::string>(v->get<std::string>());
}

Expected<std::uint64_t, Rejection> Args::u64(std::string_view key) const {
  const Json* v = find(key);
  if (!v) return fail(missing(key));
  auto n = read_unsigned(*v, std::numeric_limits<std::uint64_t>::max(), "u64");
  if (!n.ok()) return fail(invalid(key, n.error()));
  return n.value();
}

Expected<std::optional<std::uint64_t>, Rejection> Args::opt_u64(std::string_view key) const {
  const Json* v = find(key);
  if (!v || v->is_null()) return std::optional<std::uint64_t>{};
  auto n = read_unsigned(*v, std::numeric_limits<std::uint64_t>::max(), "u64");
  if (!n.ok()) return fail(invalid(key, n.error()));
  return std::optional<std::uint64_t>(n.value());
}

Expected<std::uint32_t, Rejection> Args::u32(std::string_view key) const {
  const Json* v = find(key);
  if (!v) return fail(missing(key));
  auto n = read_unsigned(*v, std::numeric_limits<std::uint32_t>::max(), "u32");
  if (!n.ok()) return fail(invalid(key, n.error()));
  // The cast loses nothing, because read_unsigned has already refused values above the u32
  // maximum.
  return static_cast<std::uint32_t>(n.value());
}

Expected<std::optional<std::uint32_t>, Rejection> Args::opt_u32(std::string_view key) const {
  const Json* v = find(key);
  if (!v || v->is_null()) return std::optional<std::uint32_t>{};
  auto n = read_unsigned(*v, std::numeric_limits<std::uint32_t>::max(), "u32");
  if (!n.ok()) return fail(invalid(key, n.error()));
  return std::optional<std::uint32_t>(static_cast<std::uint32_t>(n.value()));
}

Expected<std::optional<bool>, Rejection> Args::opt_bool(std::string_view key) const {
  const Json* v = find(key);
  if (!v || v->is_null()) return std::optional<bool>{};
  if (!v->is_boolean()) return fail(invalid(key, fmt::format("invalid type: {}, expected a boolean", describe_json_value(*v))));
  return std::optional<bool>(v->get<bool>());
}

Expected<Json, Rejection> Args::json(std::string_view key) const {
  const Json* v = find(key);
  if (!v) return fail(missing(key));
  return *v;
}

std::optional<Json> Args::opt_json(std::string_view key) const {
  const Json* v = find(key);
  if (!v || v->is_null()) return std::nullopt;
  return *v;
}

// The span views the list held by the call, so it must not be kept beyond it. A key without
// repeats gives an empty span.
std::span<const std::string> Args::repeated_fields(std::string_view key) const {
  auto it = call_.repeated_fields.find(key);
  if (it == call_.repeated_fields.end()) return {};
  return it->second;
}

// `fields` needs a valid pointer for each of `names`, at the same index. Fields are written as
// they are read: if the third is refused, the first two already hold new values, so a caller must
// not use them after an error. `repeated` matters only for the object form.
Expected<void, std::string> read_text_record(const Json& value, std::string_view type,
                                             std::span<const std::string_view> names,
                                             std::span<std::string* const> fields,
                                             std::span<const std::string> repeated) {
  auto not_text = [](const Json& v) { return "invalid type: " + describe_json_value(v) + ", expected a string"; };
  if (value.is_array()) {
    // The exact length is settled first, which keeps value[i] below within the array.
    if (value.size() != names.size())
      return fail(fmt::format("invalid length {}, expected struct {} with {} elements", value.size(), type, names.size()));
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (!value[i].is_string()) return fail(not_text(value[i]));
      *fields[i] = value[i].get<std::string>();
    }
    return {};
  }
  if (!value.is_object()) return fail(fmt::format("invalid type: {}, expected struct {}", describe_json_value(value), type));
  // The parsed object holds one value per name, so a repeat shows only in this list. It is checked
  // before a field is written, and repeats of names outside `names` are let through.
  for (const std::string& name : repeated) {
    if (std::find(names.begin(), names.end(), name) != names.end()) return fail(fmt::format("duplicate field `{}`", name));
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    auto it = value.find(names[i]);
    if (it == value.end()) return fail(fmt::format("missing field `{}`", names[i]));
    if (!it->is_string()) return fail(not_text(*it));
    *fields[i] = it->get<std::string>();
  }
  return {};
}

Result<void> ensure_main_window(std::string_view label) {
  if (label == "main") return {};
  log::warn(kTarget, "hassas komut main dışı pencereden reddedildi", {{"label", label}});
  return fail(ipc_error_from_message("forbidden window"));
}

// An empty `allowed` refuses every label. The label goes to the log, while the caller gets the
// same error as from ensure_main_window.
Result<void> ensure_command_window(std::string_view label, std::span<const std::string_view> allowed) {
  if (std::find(allowed.begin(), allowed.end(), label) != allowed.end()) return {};
  log::warn(kTarget, "komut bu pencereden reddedildi", {{"label", label}});
  return fail(ipc_error_from_message("forbidden window"));
}

Result<void> ensure_command_window(std::string_view label, std::initializer_list<std::string_view> allowed) {
  // The explicit span selects the other overload; passing the list itself would call this one
  // again. The view is used only during the call, while the list's array still exists.
  return ensure_command_window(label, std::span<const std::string_view>(allowed.begin(), allowed.size()));
}

// The same choice as ensure_window, but as a plain answer without a log line or error. A new Guard
// value needs a case in both.
bool Windows::serves(std::string_view label) const {
  switch (guard) {
    case Guard::Any: return true;
    case Guard::Main: return label == "main";
    case Guard::List: return std::find(labels.begin(), labels.end(), label) != labels.end();
  }
  return false;
}

Result<void> ensure_window(const Windows& windows, std::string_view label) {
  switch (windows.guard) {
    case Windows::Guard::Any: return {};
    case Windows::Guard::Main: return ensure_main_window(label);
    case Windows::Guard::List: return ensure_command_window(label, windows.labels);
  }
  return {};
}

CommandTable::CommandTable(std::vector<Command> commands) : commands_(std::move(commands)) {}

// The first row with the name wins, so a later row of the same name is never reached. The pointer
// leads into the table and ends with it.
const Command* CommandTable::find(std::string_view name) const {
  for (const auto& c : commands_) {
    if (c.name.size() == name.size() && c.name == name) return &c;
  }
  return nullptr;
}

namespace {

// A call without a resolver expects no answer, so the result is dropped.
void settle(const Call& call, Answer answer) {
  if (!call.resolver) return;
  if (answer.ok()) {
    call.resolver->resolve(std::move(answer).value());
  } else {
    call.resolver->reject(std::move(answer).error());
  }
}

// The bridge's one catch-all: a stray exception becomes a Bridge error and a log line.
Rejection stray_exception(std::string_view command, std::string_view what) {
  // The exception's text goes to the log only; the page sees just "internal error".
  log::error(kTarget, "komut beklenmeyen bir hatayla bitti", {{"command", command}, {"error", what}});
  return reject(ipc_error_from_message("internal error"));
}

// The row's arguments in order, then its guard: what fails first rejects the call. Otherwise the
// body, bound to the arguments read.
template <class Fn>
Expected<Fn, Rejection> admit(const Command& command, const Call& call) {
  // std::get throws when the row holds another kind of body, so the caller must have established
  // the kind before choosing Fn.
  auto bound = std::get<Binder<Fn>>(command.run)(call);
  if (!bound.ok()) return bound;
  // A bad argument from a refused window is answered with the argument's text, since the guard is
  // reached only after the reading succeeds. On refusal the bound body is dropped without having
  // run.
  if (auto guard = ensure_window(command.windows, call.window); !guard.ok()) return fail(reject(guard.error()));
  return bound;
}

// The task owns a copy of its row: a table may end before the task does.
shell::Task<void> run_task(Command command, Shell& shell, Call call) {
  // A placeholder, replaced on every path below before it reaches settle.
  Answer result = fail(Rejection());
  try {
    // Reading and guard run inside the try, so an exception from a reader also ends as an answer.
    // `bound` stays in scope across the co_await, which keeps the body's closure alive until its
    // task ends.
    if (auto bound = admit<TaskFn>(command, call); !bound.ok()) {
      result = fail(std::move(bound).error());
    } else {
      result = co_await (*bound)(shell);
    }
  } catch (const std::exception& e) {
    result = fail(stray_exception(call.command, e.what()));
  } catch (...) {
    result = fail(stray_exception(call.command, "unknown"));
  }
  // Settling stays outside the try, so an exception from the resolver cannot lead to a second
  // answer.
  settle(call, std::move(result));
}

// The second half of a staged row: reading, guard and start are already done, and only the waiting
// and the answer remain. The StagedFn is not carried along, so `task` cannot rely on it.
shell::Task<void> run_staged(shell::Task<Answer> task, Call call) {
  Answer result = fail(Rejection());
  try {
    result = co_await std::move(task);
  } catch (const std::exception& e) {
    result = fail(stray_exception(call.command, e.what()));
  } catch (...) {
    result = fail(stray_exception(call.command, "unknown"));
  }
  settle(call, std::move(result));
}

}  // namespace

// True means that the name was found, not that the command succeeded: refused arguments, a refused
// window and a body that throws all return true, with the rejection sent through the resolver.
bool invoke_handler(Shell& shell, const CommandTable& table, Call call) {
  const Command* command = table.find(call.command);
  if (!command) return false;
  if (std::holds_alternative<Binder<TaskFn>>(command->run)) {
    shell.runtime().spawn(run_task(*command, shell, std::move(call)));
    return true;
  }
  if (std::holds_alternative<Binder<HandlerFn>>(command->run)) {
    auto handler = admit<HandlerFn>(*command, call);
    if (!handler.ok()) {
      settle(call, fail(std::move(handler).error()));
      return true;
    }
    Answer result = fail(Rejection());
    try {
      result = (*handler)(shell);
    } catch (const std::exception& e) {
      result = fail(stray_exception(call.command, e.what()));
    } catch (...) {
      result = fail(stray_exception(call.command, "unknown"));
    }
    settle(call, std::move(result));
    return true;
  }
  // StagedFn is the one alternative left after the two tests above; a fourth kind of body would
  // need its own branch before this line.
  auto staged = admit<StagedFn>(*command, call);
  if (!staged.ok()) {
    settle(call, fail(std::move(staged).error()));
    return true;
  }
  // Stays empty when start throws. The call has then been rejected already, and the check before
  // spawn keeps it from being answered twice.
  std::optional<shell::Task<Answer>> task;
  try {
    task.emplace(staged->start(shell));
  } catch (const std::exception& e) {
    settle(call, fail(stray_exception(call.command, e.what())));
  } catch (...) {
    settle(call, fail(stray_exception(call.command, "unknown")));
  }
  // The call is moved only here, because both catch blocks above still need it to answer.
  if (task) shell.runtime().spawn(run_staged(std::move(*task), std::move(call)));
  return true;
}

}  // namespace vorlo::ipc
