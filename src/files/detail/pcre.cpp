#include "files/detail/pcre.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace vorlo::files::detail {
namespace {

// The interpreter keeps its backtracking frames on the heap; this bounds them for one search.
constexpr std::uint32_t kHeapLimitKiB = 64 * 1024;

using MatchData = std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)>;
using MatchContext = std::unique_ptr<pcre2_match_context, decltype(&pcre2_match_context_free)>;

// Just after the line break at or after `at`, or the end.
std::size_t line_end(std::string_view text, std::size_t at) {
  const std::size_t nl = text.find('\n', at);
  return nl == std::string_view::npos ? text.size() : nl + 1;
}

}  // namespace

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

// One replace_all's searches over its subject.
struct Pattern::Search {
  const Pattern& pattern;
  std::string_view subject;
  MatchData match{pcre2_match_data_create_from_pattern(pattern.code_, nullptr), &pcre2_match_data_free};
  MatchContext context{pcre2_match_context_create(nullptr), &pcre2_match_context_free};
  bool utf_checked = false;

  Search(const Pattern& p, std::string_view s) : pattern(p), subject(s) {
    if (!match || !context) throw std::bad_alloc();
    pcre2_set_heap_limit(context.get(), kHeapLimitKiB);
  }

  PCRE2_SPTR data() const { return reinterpret_cast<PCRE2_SPTR>(subject.data()); }
  const PCRE2_SIZE* ovector() const { return pcre2_get_ovector_pointer(match.get()); }

  // The first match at or after `pos`: its group count, PCRE2_ERROR_NOMATCH, or an error.
  int next(PCRE2_SIZE pos) {
    // The subject is checked once; later searches start at character boundaries of it. The JIT
    // entry skips the interpreter's option checks; both give the same matches.
    const int rc = pattern.jit_ && utf_checked
                       ? pcre2_jit_match(pattern.code_, data(), subject.size(), pos, 0, match.get(), context.get())
                       : pcre2_match(pattern.code_, data(), subject.size(), pos, utf_checked ? PCRE2_NO_UTF_CHECK : 0,
                                     match.get(), context.get());
    utf_checked = true;
    return rc;
  }

  // After `next` failed at `pos`: the same search by the interpreter, one line at a time, so
  // that a failure is confined to the lines where it arises. A line is searched on its own,
  // with a search that would need text past its end (a partial match) taken again with the
  // next line joined to it, so the result is that of the whole subject. Gives the group count
  // of the first match, PCRE2_ERROR_NOMATCH, or an error with [`failed_from`, `failed_to`) the
  // lines (from `pos` on) that it could not search.
  int by_lines(PCRE2_SIZE pos, PCRE2_SIZE& failed_from, PCRE2_SIZE& failed_to) {
    constexpr std::uint32_t kOptions = PCRE2_NO_JIT | PCRE2_NO_UTF_CHECK;
    PCRE2_SIZE start = pos;
    PCRE2_SIZE end = line_end(subject, start);
    for (;;) {
      const bool last = end >= subject.size();
      const int rc = pcre2_match(pattern.code_, data(), last ? subject.size() : end, start,
                                 last ? kOptions : kOptions | PCRE2_PARTIAL_HARD, match.get(), context.get());
      if (rc >= 0 || (rc == PCRE2_ERROR_NOMATCH && last)) return rc;
      if (rc == PCRE2_ERROR_NOMATCH) {
        start = end;
      } else if (rc == PCRE2_ERROR_PARTIAL) {
        // No match starts before the partial one; one starting at the end belongs to the next line.
        start = std::min(std::max(start, ovector()[0]), end);
      } else {
        failed_from = start;
        failed_to = end;
        return rc;
      }
      end = line_end(subject, end);
    }
  }
};

std::string Pattern::replace_all(std::string_view subject, std::string_view replacement) const {
  Search search(*this, subject);
  std::string out;
  out.reserve(subject.size() + subject.size() / 16);
  PCRE2_SIZE pos = 0;
  PCRE2_SIZE copied = 0;
  while (pos <= subject.size()) {
    int rc = search.next(pos);
    if (rc < 0 && rc != PCRE2_ERROR_NOMATCH) {
      PCRE2_SIZE from = 0, to = 0;
      rc = search.by_lines(pos, from, to);
      if (rc < 0 && rc != PCRE2_ERROR_NOMATCH) {
        // Fail closed: what was not searched is not copied.
        out.append(subject.substr(copied, from - copied));
        for (std::size_t at = from; at < to;) {
          const std::size_t next = line_end(subject, at);
          out.append(kUnchecked);
          if (subject[next - 1] == '\n') out += '\n';
          at = next;
        }
        copied = pos = to;
        if (to >= subject.size()) break;
        continue;
      }
    }
    if (rc < 0) break;
    const PCRE2_SIZE* ov = search.ovector();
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
