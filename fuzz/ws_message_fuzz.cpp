// A stream message on arbitrary text: nothing crashes, only the three stream events are
// emitted, at most one per member, and every payload is JSON that the shell can send on (within
// the nesting limit, so that serialising it again cannot recurse without bound). Nothing follows a
// message that was acted on.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/json_depth.hpp"
#include "fake_shell.hpp"
#include "json_end.hpp"
#include "ws/ws.hpp"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static auto* shell = new vorlo::testing::FakeShell();
  std::string_view text(reinterpret_cast<const char*>(data), size);
  vorlo::ws::ws_dispatch(*shell, text);
  const auto events = shell->events();
  if (!events.empty()) {
    const auto msg = vorlo::shell::Json::parse(text, nullptr, false);
    check(msg.is_object() && events.size() <= msg.size());
    check(vorlo::fuzz::nothing_after_value(text));
  }
  for (const auto& e : events) {
    check(e.target == "*");
    check(e.event == "ws:balances" || e.event == "ws:deposit_address" || e.event == "ws:inbox");
    // As the shell checks a payload before it goes to the pages.
    check(vorlo::json_within_depth(e.text));
    check(!vorlo::shell::OrderedJson::parse(e.text, nullptr, false).is_discarded());
  }
  shell->clear_events();
  return 0;
}
