// The VORLO_LOG filter on arbitrary directives (the input's first line) and record targets (its
// next lines): reading the variable gives the filter of the text when the text is valid UTF-8 and
// a valid filter, else "info". For every target, a level that passes lets every higher level pass;
// a directive "target=off" added last silences that target, "target=trace" lets all of it through
// without changing what passes for a target that merely begins with the same letters (unless the
// filter had no directive before), and a filter of that one directive covers the target's modules
// ("target::x") and nothing beside it. Without any directive, errors pass and nothing else.

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf8.hpp"
#include "log/log.hpp"

namespace {

using vorlo::log::Filter;
using vorlo::log::Level;

void check(bool ok) {
  if (!ok) std::abort();
}

constexpr Level kLevels[] = {Level::Trace, Level::Debug, Level::Info, Level::Warn, Level::Error};

bool same(const Filter& a, const Filter& b, std::string_view target) {
  for (Level l : kLevels) {
    if (a.allows(l, target) != b.allows(l, target)) return false;
  }
  return true;
}

void check_target(const Filter& filter, std::string_view text, std::string_view target) {
  bool passed = false;
  for (Level l : kLevels) {
    const bool allows = filter.allows(l, target);
    check(!passed || allows);
    passed = allows;
  }
  // A name that holds "," or "=" would read as other directives.
  if (target.find_first_of(",=") != std::string_view::npos) return;
  const std::string name(target);
  auto off = Filter::parse(std::string(text) + "," + name + "=off");
  auto all = Filter::parse(std::string(text) + "," + name + "=trace");
  auto alone = Filter::parse(name + "=trace");
  // Either the name is a valid target everywhere or nowhere.
  check(off.has_value() == all.has_value() && all.has_value() == alone.has_value());
  if (!off) return;
  for (Level l : kLevels) {
    check(!off->allows(l, target) && all->allows(l, target));
    check(alone->allows(l, name + "::x") && !alone->allows(l, name + "x") && !alone->allows(l, name + ":x"));
  }
  // (A filter without directives lets errors through; with the one added, what it does not cover
  // is off.)
  if (text.find_first_not_of(',') != std::string_view::npos) check(same(filter, *all, name + "x"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  const std::string_view text = rest.substr(0, rest.find('\n'));
  std::vector<std::string_view> targets;
  while (targets.size() < 4 && rest.find('\n') != std::string_view::npos) {
    rest.remove_prefix(rest.find('\n') + 1);
    targets.push_back(rest.substr(0, rest.find('\n')));
  }
  targets.push_back("vorlo_wallet_desktop_lib::ipc");

  const auto filter = Filter::parse(text);
  if (text.find('\0') == std::string_view::npos) {
    const std::string value(text);
    ::setenv("VORLO_LOG", value.c_str(), 1);
    const Filter from_env = Filter::from_env();
    const Filter expected = filter && vorlo::valid_utf8(text) ? *filter : Filter::info();
    for (std::string_view target : targets) check(same(from_env, expected, target));
  }
  if (!filter) return 0;
  // No directive at all lets errors through, and nothing else.
  if (text.find_first_not_of(',') == std::string_view::npos) {
    for (std::string_view target : targets) {
      for (Level l : kLevels) check(filter->allows(l, target) == (l == Level::Error));
    }
  }
  for (std::string_view target : targets) check_target(*filter, text, target);
  return 0;
}
