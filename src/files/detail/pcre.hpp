#pragma once
// A compiled PCRE2 pattern (UTF + UCP, JIT when available) and a global replace over valid UTF-8.

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <memory>
#include <string>
#include <string_view>

namespace vorlo::files::detail {

// What stands in the output for text that could not be searched.
inline constexpr std::string_view kUnchecked = "[left out: could not be checked]";

class Pattern {
 public:
  // Compiles `pattern`; a failure is a defect of the build and aborts.
  explicit Pattern(std::string_view pattern, std::uint32_t options = 0);
  ~Pattern();
  Pattern(const Pattern&) = delete;
  Pattern& operator=(const Pattern&) = delete;

  // Replaces every non-overlapping match, left to right, with `replacement`, in which "$1" and
  // "$2" stand for capture groups 1 and 2 and everything else is literal. `subject` must be
  // valid UTF-8. A search that fails (a resource limit of the engine) is tried again line by
  // line without the JIT; the lines that still fail become kUnchecked, each keeping its line
  // break, and are never copied. Thread-safe: each call uses its own match data.
  std::string replace_all(std::string_view subject, std::string_view replacement) const;

 private:
  struct Search;
  pcre2_code* code_ = nullptr;
  bool jit_ = false;
};

}  // namespace vorlo::files::detail
