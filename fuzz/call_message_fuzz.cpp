// The page's call message and the argument readers on arbitrary text: a message is either read
// or refused with "invalid call" or an "invalid args" text, read arguments stay within the
// nesting limit, and every reader answers a value or a rejection that is JSON. Nothing follows a
// message read.

#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ipc/ipc.hpp"
#include "json_end.hpp"
#include "shell/call_message.hpp"

namespace {

using vorlo::shell::Json;

void check(bool ok) {
  if (!ok) std::abort();
}

// Depth of the deepest array or object, without recursion.
std::size_t depth_of(const Json& root) {
  std::size_t deepest = 0;
  std::vector<std::pair<const Json*, std::size_t>> stack{{&root, 0}};
  while (!stack.empty()) {
    auto [v, d] = stack.back();
    stack.pop_back();
    if (!v->is_structured()) continue;
    deepest = std::max(deepest, d + 1);
    for (const auto& child : *v) stack.push_back({&child, d + 1});
  }
  return deepest;
}

template <class T>
void check_rejection(const vorlo::Expected<T, vorlo::ipc::Rejection>& r) {
  if (r.ok()) return;
  const Json text = Json::parse(r.error().text, nullptr, false);
  check(text.is_string() && text.get_ref<const std::string&>().starts_with("invalid args `"));
}

void read_every_way(const vorlo::shell::Call& call, std::string_view key) {
  vorlo::ipc::Args args(call);
  check_rejection(args.text(key));
  check_rejection(args.opt_text(key));
  check_rejection(args.u64(key));
  check_rejection(args.opt_u64(key));
  auto u32 = args.u32(key);
  check_rejection(u32);
  check_rejection(args.opt_u32(key));
  check_rejection(args.opt_bool(key));
  auto json = args.json(key);
  check_rejection(json);
  auto opt = args.opt_json(key);
  if (opt) check(json.ok() && !opt->is_null());
}

void run(std::string_view text, vorlo::shell::CallLimits limits) {
  auto read = vorlo::shell::read_call_message(text, limits);
  if (!read.ok()) {
    const auto& e = read.error();
    check(e.text == "invalid call" ? e.command.empty() : e.text.starts_with("invalid args `args` for command `"));
    return;
  }
  check(text.size() <= limits.bytes);
  check(vorlo::fuzz::nothing_after_value(text));
  check(depth_of(read->args) <= limits.depth);
  vorlo::shell::Call call{read->command, std::move(read->args), "main", nullptr};
  // Written and read back unchanged: the page's values survive the round trip.
  const std::string dumped = call.args.dump(-1, ' ', false, Json::error_handler_t::replace);
  check(Json::parse(dumped, nullptr, false) == call.args);
  if (call.args.is_object()) {
    int n = 0;
    for (const auto& [key, value] : call.args.items()) {
      if (++n > 16) break;
      read_every_way(call, key);
    }
  }
  for (std::string_view key : {"key", "amount", "", "req"}) read_every_way(call, key);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  run(text, {});
  // Tight limits reach the size and depth refusals with small inputs.
  run(text, vorlo::shell::CallLimits{4, 256});
  return 0;
}
