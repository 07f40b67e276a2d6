#include "net/allowlist.hpp"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>

namespace vorlo::net {

struct Regex::Code {
  pcre2_code* code = nullptr;
  ~Code() { pcre2_code_free(code); }
};

Expected<Regex, std::string> Regex::compile(std::string_view source) {
  int error = 0;
  PCRE2_SIZE offset = 0;
  // DOLLAR_ENDONLY: "$" never matches before a final line break. ENDANCHORED together with the
  // patterns' own "^" makes every match cover the whole path. No UCP: "\d" is 0 to 9 only, so an
  // id of another script's digits (which the server would read as some other id, or not at all)
  // is not admitted.
  const uint32_t options = PCRE2_UTF | PCRE2_DOLLAR_ENDONLY | PCRE2_ANCHORED | PCRE2_ENDANCHORED;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(source.data()), source.size(), options, &error,
                                   &offset, nullptr);
  if (!code) {
    PCRE2_UCHAR buffer[256];
    pcre2_get_error_message(error, buffer, sizeof buffer);
    return fail(std::string(reinterpret_cast<const char*>(buffer)) + " at offset " + std::to_string(offset) +
                " in " + std::string(source));
  }
  (void)pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);  // an interpreter fallback is fine
  Regex r;
  auto owned = std::make_shared<Code>();
  owned->code = code;
  r.code_ = std::move(owned);
  r.source_ = std::string(source);
  return r;
}

bool Regex::full_match(std::string_view subject) const {
  if (!code_) return false;
  // Match data per call keeps matching free of shared mutable state.
  std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> md(
      pcre2_match_data_create_from_pattern(code_->code, nullptr), &pcre2_match_data_free);
  if (!md) return false;
  // Invalid UTF-8 in the subject gives a negative code: no match.
  int rc = pcre2_match(code_->code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0, 0, md.get(),
                       nullptr);
  return rc >= 0;
}

// Every request the backend offers this client, including some nothing sends yet (the earn rows:
// no screen offers earn); a request of a row left out would fail as a forbidden path.
const std::vector<AllowRow>& allowlist_rows() {
  static const std::vector<AllowRow> rows = {
      {{"POST", "DELETE"}, R"(^/barong/identity/sessions$)"},
      {{"POST"}, R"(^/barong/identity/sessions/device$)"},
      {{"POST"}, R"(^/barong/identity/users$)"},
      {{"POST"}, R"(^/barong/identity/users/email/(generate_code|confirm_code)$)"},
      {{"GET"}, R"(^/barong/identity/ping$)"},
      {{"GET", "DELETE"}, R"(^/barong/resource/users/me$)"},
      {{"PUT"}, R"(^/barong/resource/users/password$)"},
      {{"GET", "PUT"}, R"(^/barong/resource/users/security$)"},
      {{"GET"}, R"(^/barong/resource/users/activity/[a-z_]+$)"},
      {{"GET", "POST"}, R"(^/barong/resource/devices$)"},
      {{"GET"}, R"(^/barong/resource/devices/sessions$)"},
      {{"DELETE"}, R"(^/barong/resource/devices/sessions/[A-Za-z0-9_\-]+$)"},
      {{"POST"}, R"(^/barong/resource/devices/revoke_others$)"},
      {{"DELETE"}, R"(^/barong/resource/devices/[A-Za-z0-9_\-]+$)"},
      {{"PUT"}, R"(^/barong/resource/devices/[A-Za-z0-9_\-]+/pin$)"},
      {{"POST"}, R"(^/barong/resource/otp/(generate_qrcode|enable|disable|verify)$)"},
      {{"GET"}, R"(^/peatio/public/(currencies|withdraw_limits)$)"},
      {{"GET"}, R"(^/peatio/account/balances$)"},
      {{"GET"}, R"(^/peatio/account/deposit_address/[a-z0-9.]+$)"},
      {{"GET"}, R"(^/peatio/account/transactions$)"},
      {{"GET"}, R"(^/peatio/account/withdraws/sums$)"},
      {{"POST"}, R"(^/peatio/account/withdraws$)"},
      {{"GET", "POST"}, R"(^/peatio/account/beneficiaries$)"},
      {{"PATCH"}, R"(^/peatio/account/beneficiaries/\d+/(activate|resend_pin)$)"},
      {{"DELETE"}, R"(^/peatio/account/beneficiaries/\d+$)"},
      {{"GET"}, R"(^/convert/(pairs|rates|history)$)"},
      {{"POST"}, R"(^/convert/(quote|accept)$)"},
      {{"GET"}, R"(^/convert/public/(fx|klines|ticker24h)$)"},
      {{"GET"}, R"(^/applogic/public/features$)"},
      {{"GET"}, R"(^/applogic/public/earn/products$)"},
      {{"GET"}, R"(^/applogic/earn/(positions|history)$)"},
      {{"POST"}, R"(^/applogic/earn/(subscriptions|redemptions)$)"},
      {{"PUT"}, R"(^/applogic/earn/positions/\d+$)"},
      {{"GET"}, R"(^/sonic/public/config$)"},
  };
  return rows;
}

Expected<std::vector<AllowRule>, std::string> compile_allowlist() { return compile_allowlist(allowlist_rows()); }

Expected<std::vector<AllowRule>, std::string> compile_allowlist(const std::vector<AllowRow>& rows) {
  std::vector<AllowRule> out;
  out.reserve(rows.size());
  for (const auto& row : rows) {
    auto re = Regex::compile(row.pattern);
    if (!re.ok()) return fail(std::move(re).error());
    out.push_back(AllowRule{row.methods, std::move(re).value()});
  }
  return out;
}

namespace {

// A "." or ".." segment: what a URL library or the server would resolve away, so that the path
// the allowlist admits would not be the path that is served.
bool has_dot_segment(std::string_view path) {
  for (std::size_t start = 0; start <= path.size();) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view segment = path.substr(start, end - start);
    if (segment == "." || segment == "..") return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

bool is_allowed(const std::vector<AllowRule>& rules, std::string_view method, std::string_view path) {
  if (path.find("..") != std::string_view::npos) return false;
  if (has_dot_segment(path)) return false;
  if (path.find('?') != std::string_view::npos) return false;
  if (path.find('#') != std::string_view::npos) return false;
  if (path.empty() || path.front() != '/') return false;
  return std::any_of(rules.begin(), rules.end(), [&](const AllowRule& rule) {
    return std::find(rule.methods.begin(), rule.methods.end(), method) != rule.methods.end() &&
           rule.pattern.full_match(path);
  });
}

}  // namespace vorlo::net
