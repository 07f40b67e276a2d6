#pragma once
// A check for targets whose reader took a text as JSON: nothing but white space follows the
// value. The end of the value is found without the JSON library (whose lexer stops at a NUL),
// by a plain scan that assumes the value itself was valid.

#include <cstddef>
#include <string_view>

namespace vorlo::fuzz {

inline bool json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Where the first value of `text` ends: after its closing quote or bracket, or after the bare
// word (number, true, false, null) it is.
inline std::size_t json_value_end(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && json_space(text[i])) ++i;
  if (i == text.size()) return i;
  const char first = text[i];
  if (first != '"' && first != '[' && first != '{') {
    while (i < text.size() && !json_space(text[i]) && text[i] != '\0') ++i;
    return i;
  }
  std::size_t depth = 0;
  bool in_string = false, escaped = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
        if (depth == 0) return i + 1;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      ++depth;
    } else if ((c == ']' || c == '}') && --depth == 0) {
      return i + 1;
    }
  }
  return i;
}

inline bool nothing_after_value(std::string_view text) {
  for (std::size_t i = json_value_end(text); i < text.size(); ++i) {
    if (!json_space(text[i])) return false;
  }
  return true;
}

}  // namespace vorlo::fuzz
