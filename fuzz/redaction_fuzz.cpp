// The redaction rules on arbitrary UTF-8 text: nothing crashes and the result stays valid UTF-8.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/utf8.hpp"
#include "files/files.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!vorlo::valid_utf8(text)) return 0;  // files that are not UTF-8 are never redacted
  if (!vorlo::valid_utf8(vorlo::files::redact(text))) std::abort();
  return 0;
}
