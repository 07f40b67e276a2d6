#pragma once
// A check for targets whose reader took a text as JSON: nothing but white space follows the
// value. The end of the value is found without the JSON library (whose lexer stops at a NUL),
// by a plain scan that assumes the value itself was valid.

#include "base/json_read.hpp"

#include <cstddef>
#include <string_view>

namespace vorlo::fuzz {

inline bool json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Index just past the string whose opening quote is at `open` (the end of `text` when it never
// closes).
inline std::size_t json_string_end(std::string_view text, std::size_t open) {
  for (std::size_t i = open + 1; i < text.size(); ++i) {
    if (text[i] == '\\') {
      ++i;
    } else if (text[i] == '"') {
      return i + 1;
    }
  }
  return text.size();
}

// Where the first value of `text` ends: after its closing quote or bracket, or after the bare
// word (number, true, false, null) it is. A byte order mark at the very start is skipped, as
// read_json does.
inline std::size_t json_value_end(std::string_view text) {
  std::size_t i = text.starts_with(kUtf8Bom) ? kUtf8Bom.size() : 0;
  while (i < text.size() && json_space(text[i])) ++i;
  if (i == text.size()) return i;
  if (text[i] == '"') return json_string_end(text, i);
  if (text[i] != '[' && text[i] != '{') {
    while (i < text.size() && !json_space(text[i]) && text[i] != '\0') ++i;
    return i;
  }
  std::size_t depth = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '"') {
      i = json_string_end(text, i);
      continue;
    }
    ++i;
    if (c == '[' || c == '{') {
      ++depth;
    } else if ((c == ']' || c == '}') && --depth == 0) {
      return i;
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
