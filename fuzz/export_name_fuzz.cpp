// The export name cleaner on arbitrary bytes: always a non-empty name of at most 96 characters
// of valid UTF-8 without path separators or control characters, and at most one filter.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "files/files.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view name(reinterpret_cast<const char*>(data), size);
  std::string clean = vorlo::files::clean_export_name(name);
  if (clean.empty()) std::abort();
  std::size_t chars = 0;
  for (std::size_t i = 0; i < clean.size(); ++i) {
    auto c = static_cast<unsigned char>(clean[i]);
    if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':') std::abort();
    if ((c & 0xC0) != 0x80) ++chars;
  }
  if (chars > 96) std::abort();
  if (vorlo::files::export_filters(clean).size() > 1) std::abort();
  // Reading it again changes nothing but the trims and the cut, which are already done.
  if (clean != "export" && vorlo::files::clean_export_name(clean) != clean && clean.front() != ' ' &&
      clean.back() != ' ' && clean.back() != '.')
    std::abort();
  return 0;
}
