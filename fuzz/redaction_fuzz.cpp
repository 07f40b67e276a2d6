// The redaction rules on arbitrary UTF-8 text: nothing crashes, the result stays valid UTF-8, and
// a second pass changes nothing (the first left nothing behind that the rules recognise).

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/utf8.hpp"
#include "files/files.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!vorlo::valid_utf8(text)) return 0;  // files that are not UTF-8 are never redacted
  const std::string once = vorlo::files::redact(text);
  if (!vorlo::valid_utf8(once)) std::abort();
  if (vorlo::files::redact(once) != once) std::abort();
  return 0;
}
