// The preferences file on arbitrary bytes: read as a map of texts or as empty, and whatever
// was read is written in a form that reads back as the same map. Nothing follows a value read.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/utf8.hpp"
#include "json_end.hpp"
#include "prefs/prefs.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  const vorlo::prefs::Map map = vorlo::prefs::parse(text);
  // Only a valid file gives values; a file that is not UTF-8 gives none.
  if (!map.empty() && !vorlo::valid_utf8(text)) std::abort();
  if (!map.empty() && !vorlo::fuzz::nothing_after_value(text)) std::abort();
  const std::string written = vorlo::prefs::serialize(map);
  if (vorlo::prefs::parse(written) != map) std::abort();
  if (map.empty() && written != "{}") std::abort();
  return 0;
}
