// The redaction rules on arbitrary UTF-8 text: nothing crashes, the result stays valid UTF-8, and
// on text without "@" a second pass changes nothing (the first left nothing behind that the rules
// recognise). The e-mail rule is left out of that: in addresses glued together, as in
// "a@b.cox@b.co", the first address's domain swallows the second's local part.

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
  if (text.find('@') == std::string_view::npos && vorlo::files::redact(once) != once) std::abort();
  return 0;
}
