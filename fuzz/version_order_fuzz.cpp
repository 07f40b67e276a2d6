// The version order behind the downgrade check, on up to three versions (the input's lines): a
// text is read as a version exactly when it is "major.minor.patch" of decimal numbers without a
// leading zero that fit 64 bits, with an optional "v" before it, pre-release identifiers of letters, digits and "-"
// (a numeric one without a leading zero) after a "-", and anything after a "+" ignored. The order
// is the one of a model written here: numbers by value, a release above its pre-releases,
// identifiers one by one, numeric ones by value and below the others, the others in byte order,
// and a longer list above its own beginning. A package's signature passes the downgrade check
// exactly when it names the offered version and that version is higher than the running one.

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "updater/updater.hpp"

namespace {

namespace updater = vorlo::updater;

void check(bool ok) {
  if (!ok) std::abort();
}

struct Model {
  std::uint64_t core[3] = {};
  std::vector<std::string> pre;
};

bool digits(std::string_view s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

// A decimal number without a leading zero that fits 64 bits.
std::optional<std::uint64_t> number(std::string_view s) {
  if (!digits(s) || (s.size() > 1 && s.front() == '0')) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : s) {
    const std::uint64_t d = static_cast<std::uint64_t>(c - '0');
    if (n > (UINT64_MAX - d) / 10) return std::nullopt;
    n = n * 10 + d;
  }
  return n;
}

std::optional<Model> model(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  if (text.starts_with('v')) text.remove_prefix(1);
  text = text.substr(0, text.find('+'));
  Model m;
  const std::size_t dash = text.find('-');
  std::string_view core = text.substr(0, dash);
  for (int i = 0; i < 3; ++i) {
    const std::size_t dot = core.find('.');
    if ((i < 2) == (dot == std::string_view::npos)) return std::nullopt;
    auto n = number(core.substr(0, dot));
    if (!n) return std::nullopt;
    m.core[i] = *n;
    core = i < 2 ? core.substr(dot + 1) : std::string_view();
  }
  if (dash == std::string_view::npos) return m;
  std::string_view pre = text.substr(dash + 1);
  if (pre.empty()) return std::nullopt;
  while (true) {
    const std::size_t dot = pre.find('.');
    const std::string_view id = pre.substr(0, dot);
    if (id.empty()) return std::nullopt;
    for (char c : id) {
      const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
      if (!ok) return std::nullopt;
    }
    if (digits(id) && id.size() > 1 && id.front() == '0') return std::nullopt;
    m.pre.emplace_back(id);
    if (dot == std::string_view::npos) break;
    pre.remove_prefix(dot + 1);
  }
  return m;
}

int sign(int v) { return (v > 0) - (v < 0); }

// Numeric identifiers by value (past 64 bits the longer is the larger: they have no leading zero).
int compare_ids(const std::string& x, const std::string& y) {
  const bool xn = digits(x), yn = digits(y);
  if (xn != yn) return xn ? -1 : 1;
  if (xn) {
    auto a = number(x), b = number(y);
    if (a && b) return a == b ? 0 : (*a < *b ? -1 : 1);
    if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
  }
  return sign(x.compare(y));
}

int compare(const Model& a, const Model& b) {
  for (int i = 0; i < 3; ++i) {
    if (a.core[i] != b.core[i]) return a.core[i] < b.core[i] ? -1 : 1;
  }
  if (a.pre.empty() != b.pre.empty()) return a.pre.empty() ? 1 : -1;
  for (std::size_t i = 0; i < a.pre.size() && i < b.pre.size(); ++i) {
    if (int c = compare_ids(a.pre[i], b.pre[i])) return c;
  }
  return a.pre.size() == b.pre.size() ? 0 : (a.pre.size() < b.pre.size() ? -1 : 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> texts;
  std::vector<Model> models;
  std::vector<updater::Version> versions;
  while (texts.size() < 3) {
    const std::size_t nl = rest.find('\n');
    texts.emplace_back(rest.substr(0, nl));
    auto parsed = updater::parse_version(texts.back());
    auto expected = model(texts.back());
    check(parsed.has_value() == expected.has_value());
    if (parsed) {
      check(parsed->major == expected->core[0] && parsed->minor == expected->core[1] &&
            parsed->patch == expected->core[2] && parsed->pre == expected->pre);
      models.push_back(*expected);
      versions.push_back(*parsed);
    }
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }
  for (std::size_t i = 0; i < versions.size(); ++i) {
    for (std::size_t j = 0; j < versions.size(); ++j) {
      check(sign(updater::compare_versions(versions[i], versions[j])) == compare(models[i], models[j]));
    }
  }
  // The downgrade check of an offered (first) and a running (second) version.
  if (texts.size() >= 2) {
    const std::string& offered = texts[0];
    const std::string& running = texts[1];
    const auto a = model(offered), b = model(running);
    const bool higher = a && b && compare(*a, *b) > 0;
    check(updater::check_signed_version("vorlo-wallet-desktop " + offered, offered, running).ok() == higher);
    check(!updater::check_signed_version("vorlo-wallet-desktop " + offered + "x", offered, running).ok());
    check(!updater::check_signed_version("vorlo-wallet-desktop " + offered, offered + "x", running).ok());
    check(!updater::check_signed_version("vorlo " + offered, offered, running).ok());
  }
  return 0;
}
