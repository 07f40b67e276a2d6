// The compact window's arguments from the page, on an arbitrary call message: its "args" argument
// is read as the four texts exactly when it is an array of four texts or an object with the four
// and none repeated. Arguments that pass the window's check have every field within its length
// in characters and free of control characters, quotes, "<", ">" and "\": the window's title is
// "Vorlo Wallet · ticker · network", and its start script is one statement that hands the page
// the very four texts, as an object in the order currency, ticker, network, address.

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/utf8.hpp"
#include "compact/compact.hpp"
#include "text_record.hpp"

namespace {

using vorlo::shell::Json;

void check(bool ok) {
  if (!ok) std::abort();
}

constexpr std::string_view kNames[] = {"currency", "ticker", "network", "address"};
constexpr std::string_view kScriptHead = "window.__VORLO_COMPACT__ = ";

// The number of characters of valid UTF-8 text, and whether none is a control character or one of
// the characters that would end a quoted text or a tag.
std::size_t plain_characters(std::string_view text) {
  check(vorlo::valid_utf8(text));
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if ((c & 0xC0) == 0x80) continue;
    ++count;
    check(c >= 0x20 && c != 0x7F && std::string_view("\"'<>\\").find(static_cast<char>(c)) == std::string_view::npos);
    // U+0080 to U+009F, the C1 controls: 0xC2 0x80..0x9F.
    check(!(c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F));
  }
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view message(reinterpret_cast<const char*>(data), size);
  const auto read = vorlo::fuzz::read_checked_record(
      message, "args", kNames, [](const Json& v, auto repeated) { return vorlo::compact::args_from_json(v, repeated); },
      [](const vorlo::compact::CompactArgs& a) { return std::array{a.currency, a.ticker, a.network, a.address}; });
  if (!read) return 0;
  const auto& a = *read;
  const std::string fields[] = {a.currency, a.ticker, a.network, a.address};
  if (!vorlo::compact::valid_args(a)) return 0;

  const std::size_t limits[][2] = {{1, 32}, {1, 12}, {1, 48}, {10, 128}};
  for (std::size_t i = 0; i < 4; ++i) {
    const std::size_t n = plain_characters(fields[i]);
    check(n >= limits[i][0] && n <= limits[i][1]);
  }
  const auto options = vorlo::compact::compact_window_options(a);
  check(options.title == "Vorlo Wallet \u00B7 " + a.ticker + " \u00B7 " + a.network);
  const std::string& script = options.init_script;
  check(script.starts_with(kScriptHead) && script.ends_with(";"));
  const std::string object = script.substr(kScriptHead.size(), script.size() - kScriptHead.size() - 1);
  check(object == vorlo::compact::args_json(a));
  const auto handed = vorlo::shell::OrderedJson::parse(object, nullptr, false);
  check(handed.is_object() && handed.size() == 4);
  std::size_t i = 0;
  for (const auto& [name, value] : handed.items()) {
    check(name == kNames[i] && value.is_string() && value.get_ref<const std::string&>() == fields[i]);
    ++i;
  }
  return 0;
}
