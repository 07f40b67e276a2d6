#pragma once
// The method-and-path allowlist: the only backend requests the core ever sends.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/expected.hpp"

namespace vorlo::net {

// A compiled pattern, anchored to the whole subject. UTF and UCP mode: "\d" is any Unicode
// decimal digit. Matching is thread-safe; copies share the compiled code.
class Regex {
 public:
  static Expected<Regex, std::string> compile(std::string_view source);
  bool full_match(std::string_view subject) const;
  const std::string& source() const { return source_; }

 private:
  struct Code;
  std::shared_ptr<const Code> code_;
  std::string source_;
};

struct AllowRule {
  std::vector<std::string_view> methods;  // upper case
  Regex pattern;
};

// One row of the static table, before compilation.
struct AllowRow {
  std::vector<std::string_view> methods;
  std::string_view pattern;
};

// The 34 rows in table order.
const std::vector<AllowRow>& allowlist_rows();

// Compiles every row in table order. The error is the pattern compiler's message.
Expected<std::vector<AllowRule>, std::string> compile_allowlist();
Expected<std::vector<AllowRule>, std::string> compile_allowlist(const std::vector<AllowRow>& rows);

// `method` is already upper-cased. Checks, in order: no "..", no "." segment, no "?", no "#", a
// leading "/", then some row whose methods hold `method` and whose pattern matches the whole path.
bool is_allowed(const std::vector<AllowRule>& rules, std::string_view method, std::string_view path);

}  // namespace vorlo::net
