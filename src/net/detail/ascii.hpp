#pragma once
// ASCII text checks of the gateway: header names and values, hosts and schemes compare without
// regard to ASCII case; nothing here knows any other alphabet.

#include <string>
#include <string_view>

namespace vorlo::net::detail {

// Every byte is a tab or visible ASCII (space to tilde).
inline bool visible_ascii_or_tab(std::string_view s) {
  for (unsigned char c : s) {
    if (!(c == '\t' || (c >= 0x20 && c < 0x7F))) return false;
  }
  return true;
}

inline char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

inline std::string lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = ascii_lower(c);
  return out;
}

inline bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

}  // namespace vorlo::net::detail
