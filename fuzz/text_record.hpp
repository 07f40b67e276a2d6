#pragma once
// For the targets of the page's record arguments (the compact window's, the tray labels'): the
// argument `key` of a call message as a command's reader gets it, and what a text record read
// from it must be.

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ipc/ipc.hpp"
#include "shell/call_message.hpp"

namespace vorlo::fuzz {

struct RecordArg {
  shell::Json value;
  std::vector<std::string> repeated;  // the member names its object repeats
};

// None when the message is refused or has no such argument.
inline std::optional<RecordArg> record_arg(std::string_view message, std::string_view key) {
  auto read = shell::read_call_message(message);
  if (!read.ok()) return std::nullopt;
  shell::Call call{read->command, std::move(read->args), "main", nullptr, std::move(read->repeated_fields)};
  ipc::Args args(call);
  auto value = args.json(key);
  if (!value.ok()) return std::nullopt;
  auto repeated = args.repeated_fields(key);
  return RecordArg{std::move(*value), std::vector<std::string>(repeated.begin(), repeated.end())};
}

// A record of texts is read exactly when the value is an array of as many texts as `names`, or an
// object with a text under every name and none of them repeated; what was read is those texts,
// in the order of `names`.
inline void check_text_record(const RecordArg& arg, std::span<const std::string_view> names, bool read,
                              std::span<const std::string> fields) {
  const auto& v = arg.value;
  bool readable = false;
  if (v.is_array()) {
    readable = v.size() == names.size() && std::all_of(v.begin(), v.end(), [](const auto& x) { return x.is_string(); });
  } else if (v.is_object()) {
    readable = std::all_of(names.begin(), names.end(), [&](std::string_view name) {
      auto it = v.find(std::string(name));
      return it != v.end() && it->is_string() &&
             std::find(arg.repeated.begin(), arg.repeated.end(), name) == arg.repeated.end();
    });
  }
  if (read != readable) std::abort();
  if (!read) return;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const auto& expected = v.is_array() ? v[i] : v[std::string(names[i])];
    if (fields[i] != expected.get_ref<const std::string&>()) std::abort();
  }
}

// Reads argument `key` of `message` with `read`(value, repeated names) as a command does, checks
// the outcome with check_text_record (`texts` gives a record's texts in the order of `names`) and
// answers the record read, if any. A refusal has a text.
template <class Read, class Texts>
auto read_checked_record(std::string_view message, std::string_view key, std::span<const std::string_view> names,
                         Read read, Texts texts)
    -> std::optional<std::decay_t<decltype(read(shell::Json(), std::span<const std::string>()).value())>> {
  auto arg = record_arg(message, key);
  if (!arg) return std::nullopt;
  auto record = read(arg->value, std::span<const std::string>(arg->repeated));
  if (!record.ok()) {
    if (record.error().empty()) std::abort();
    check_text_record(*arg, names, false, {});
    return std::nullopt;
  }
  const auto fields = texts(*record);
  check_text_record(*arg, names, true, fields);
  return std::move(record).value();
}

}  // namespace vorlo::fuzz
