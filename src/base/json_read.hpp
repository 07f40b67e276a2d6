#pragma once
// The one reader of JSON text from outside (files, the page, peers, the backend). nlohmann's
// lexer takes a NUL byte for the end of the input, so `{"a":1}` followed by a NUL and any junk
// would read as valid and the junk would go unseen. No JSON text can hold a raw NUL (inside a
// string it must be escaped), so a text holding one is refused before the lexer sees it.
//
// A UTF-8 byte order mark as the very first bytes is skipped (the lexer does so, and a JSON
// reader may ignore one); anywhere else, even after white space, it is no JSON and is refused.

#include <nlohmann/json.hpp>

#include <string_view>
#include <utility>

namespace vorlo {

inline constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// The value of `text` when it is exactly one JSON value (white space around it allowed) and
// holds no NUL byte; otherwise a discarded value. `keep` is the reader's callback, as for
// nlohmann's parse. Never throws.
template <class BasicJson = nlohmann::json>
BasicJson read_json(std::string_view text, typename BasicJson::parser_callback_t keep = nullptr) {
  if (text.find('\0') != std::string_view::npos) return BasicJson(BasicJson::value_t::discarded);
  return BasicJson::parse(text, std::move(keep), /*allow_exceptions=*/false);
}

}  // namespace vorlo
