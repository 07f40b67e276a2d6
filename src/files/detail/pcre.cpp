#include "files/detail/pcre.hpp"

#include <cstdio>
#include <cstdlib>

namespace vorlo::files::detail {

Pattern::Pattern(std::string_view pattern, std::uint32_t options) {
  int error = 0;
  PCRE2_SIZE offset = 0;
  code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), PCRE2_UTF | PCRE2_UCP | options,
                        &error, &offset, nullptr);
  if (!code_) {
    PCRE2_UCHAR message[256];
    pcre2_get_error_message(error, message, sizeof message);
    std::fprintf(stderr, "pattern does not compile at %zu: %s\n", static_cast<std::size_t>(offset),
                 reinterpret_cast<const char*>(message));
    std::abort();
  }
  jit_ = pcre2_jit_compile(code_, PCRE2_JIT_COMPLETE) == 0;  // else the interpreter serves
}

Pattern::~Pattern() { pcre2_code_free(code_); }

std::string Pattern::replace_all(std::string_view subject, std::string_view replacement) const {
  std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> match(
      pcre2_match_data_create_from_pattern(code_, nullptr), &pcre2_match_data_free);
  std::string out;
  out.reserve(subject.size() + subject.size() / 16);
  const auto* data = reinterpret_cast<PCRE2_SPTR>(subject.data());
  PCRE2_SIZE pos = 0;
  PCRE2_SIZE copied = 0;
  // The subject is checked once; later searches start at character boundaries of it.
  std::uint32_t flags = 0;
  while (pos <= subject.size()) {
    // The JIT entry skips the interpreter's option checks; both give the same matches.
    int rc = jit_ && flags ? pcre2_jit_match(code_, data, subject.size(), pos, 0, match.get(), nullptr)
                           : pcre2_match(code_, data, subject.size(), pos, flags, match.get(), nullptr);
    flags = PCRE2_NO_UTF_CHECK;
    if (rc < 0) break;
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(match.get());
    out.append(subject.substr(copied, ov[0] - copied));
    for (std::size_t i = 0; i < replacement.size(); ++i) {
      char c = replacement[i];
      if (c == '$' && i + 1 < replacement.size() && replacement[i + 1] >= '1' && replacement[i + 1] <= '9') {
        auto group = static_cast<std::size_t>(replacement[i + 1] - '0');
        if (group < static_cast<std::size_t>(rc) && ov[2 * group] != PCRE2_UNSET)
          out.append(subject.substr(ov[2 * group], ov[2 * group + 1] - ov[2 * group]));
        ++i;
      } else {
        out += c;
      }
    }
    copied = ov[1];
    if (ov[1] == ov[0]) {
      // An empty match: step over one character so the search moves on.
      if (ov[1] >= subject.size()) break;
      pos = ov[1] + 1;
      while (pos < subject.size() && (static_cast<unsigned char>(subject[pos]) & 0xC0) == 0x80) ++pos;
    } else {
      pos = ov[1];
    }
  }
  out.append(subject.substr(copied));
  return out;
}

}  // namespace vorlo::files::detail
