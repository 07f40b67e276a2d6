#pragma once
// The nesting limit for JSON from outside. nlohmann's reader and destructor do not recurse, but
// copying, comparing and writing a value do: a value nested a million levels deep ends the
// process there. So outside text nested deeper than the limit is never turned into a value.

#include <cstddef>
#include <string_view>

namespace vorlo {

inline constexpr std::size_t kMaxJsonDepth = 128;

// False when arrays and objects in `text` nest deeper than `limit`. Brackets inside strings do
// not count; the text need not be valid JSON. One pass, no allocation.
inline bool json_within_depth(std::string_view text, std::size_t limit = kMaxJsonDepth) {
  std::size_t depth = 0;
  bool in_string = false, escaped = false;
  for (char c : text) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return false;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return true;
}

}  // namespace vorlo
