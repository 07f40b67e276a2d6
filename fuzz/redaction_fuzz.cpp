// The redaction rules on arbitrary UTF-8 text: nothing crashes, the result stays valid UTF-8, and
// no search is left unfinished (the marker for text that could not be checked appears only where
// the input already held it).

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/utf8.hpp"
#include "files/detail/pcre.hpp"
#include "files/files.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!vorlo::valid_utf8(text)) return 0;  // files that are not UTF-8 are never redacted
  const std::string out = vorlo::files::redact(text);
  if (!vorlo::valid_utf8(out)) std::abort();
  if (out.find(vorlo::files::detail::kUnchecked) != std::string::npos &&
      text.find(vorlo::files::detail::kUnchecked) == std::string_view::npos)
    std::abort();
  return 0;
}
