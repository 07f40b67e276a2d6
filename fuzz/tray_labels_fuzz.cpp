// The tray labels from the page, on an arbitrary call message: its "labels" argument is read as
// the four texts exactly when it is an array of four texts or an object with the four and none
// repeated, and the menu made of them has its fixed entries whatever the labels say: Open,
// Receive, a separator, Lock, a separator and Quit, each with its own id and the page's text.

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "text_record.hpp"
#include "tray/tray.hpp"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

constexpr std::string_view kNames[] = {"open", "receive", "lock", "quit"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view message(reinterpret_cast<const char*>(data), size);
  const auto read = vorlo::fuzz::read_checked_record(
      message, "labels", kNames,
      [](const vorlo::shell::Json& v, auto repeated) { return vorlo::tray::labels_from_json(v, repeated); },
      [](const vorlo::tray::TrayLabels& l) { return std::array{l.open, l.receive, l.lock, l.quit}; });
  if (!read) return 0;
  const auto& l = *read;

  const auto menu = vorlo::tray::tray_menu(l);
  check(menu.size() == 6);
  const std::string_view ids[] = {"open", "receive", "", "lock", "", "quit"};
  const std::string texts[] = {l.open, l.receive, "", l.lock, "", l.quit};
  for (std::size_t i = 0; i < menu.size(); ++i) check(menu[i].id == ids[i] && menu[i].text == texts[i]);
  return 0;
}
