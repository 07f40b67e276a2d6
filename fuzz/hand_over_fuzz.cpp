// The single-instance message on arbitrary text: read or refused, and a hand-over built from
// what was read fits its cap and reads back as the same working folder (or none) and a prefix of
// the same arguments. Nothing follows a message read.
//
// Input: two bytes of cap (in units of 16 bytes), then the message.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "json_end.hpp"
#include "shell/instance_socket.hpp"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t cap = (static_cast<std::size_t>(data[0]) << 8 | data[1]) * 16;
  std::string_view text(reinterpret_cast<const char*>(data) + 2, size - 2);

  auto read = vorlo::shell::read_hand_over(text);
  if (!read) return 0;
  check(vorlo::fuzz::nothing_after_value(text));
  check(read->args.size() <= text.size());

  const std::string message = vorlo::shell::hand_over_message(*read, cap);
  // The smallest message, {"args":[],"cwd":""}, is sent even when the cap is smaller.
  constexpr std::size_t kEmpty = std::string_view(R"({"args":[],"cwd":""})").size();
  check(message.size() <= std::max(cap, kEmpty));
  auto back = vorlo::shell::read_hand_over(message);
  check(back.has_value());
  check(back->cwd == read->cwd || back->cwd.empty());
  check(back->args.size() <= read->args.size());
  for (std::size_t i = 0; i < back->args.size(); ++i) {
    // Texts that are not UTF-8 cannot come from the reader; the rest survive unchanged.
    check(back->args[i] == read->args[i]);
  }
  // With room to spare everything is handed over.
  const std::string whole = vorlo::shell::hand_over_message(*read, vorlo::shell::kMaxHandOverBytes);
  if (whole.size() < vorlo::shell::kMaxHandOverBytes / 2) {
    auto all = vorlo::shell::read_hand_over(whole);
    check(all && all->args == read->args && all->cwd == read->cwd);
  }
  return 0;
}
