// The export's redaction on log text with a secret planted in it: the first bytes of the input
// choose a key word, the quotes around it, the white space and separator, the value's form or an
// Authorization credential, and what stands before and after on the line; the log's own line
// writer formats that line (a line break in the value becomes \n), and the rest of the input is
// the log around it. No planted secret survives the export's rules. And log text that holds
// nothing the rules look for (no key word, no "@", no run of 26 letters, digits, "_" or "-")
// comes back unchanged.

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/utf8.hpp"
#include "files/files.hpp"
#include "log/log.hpp"

namespace {

constexpr std::string_view kSecret = "Zq7Xw2Vb";

template <std::size_t N>
std::string_view pick(const std::array<std::string_view, N>& options, std::uint8_t byte) {
  return options[byte % N];
}

constexpr std::array<std::string_view, 18> kKeys = {
    "password", "pin",    "otp",         "otp_code",        "token",  "secret",  "cookie",   "device_token", "csrf_token",
    "x-csrf-token", "_barong_session", "PIN", "Password", "access_token", "oldPin", "otpCode", "pin_code", "New-PIN"};
constexpr std::array<std::string_view, 7> kSpaces = {"", " ", "\t", "\n", "\\n", "\\t", " \\n "};
constexpr std::array<std::string_view, 3> kSeparators = {"=", ":", "=>"};
constexpr std::array<std::string_view, 2> kMemberSeparators = {":", "=>"};
constexpr std::array<std::string_view, 3> kKeyQuotes = {"\"", "'", "\\\""};
constexpr std::array<std::string_view, 3> kAuthNames = {"authorization", "Authorization", "Proxy-Authorization"};
constexpr std::array<std::string_view, 7> kPrefixes = {"", " ", "{", "x ", "{\"a\":1,", "body=", "["};
constexpr std::array<std::string_view, 9> kSuffixes = {"", " next=1", ",\"b\":2}", "}", "; path=/", "\"", " \\n more",
                                                       "\n", "]"};

// "{}" stands for the secret.
constexpr std::array<std::string_view, 6> kBareValues = {"{}", "\"{}\"", "'{}'", "\\\"{}\\\"", "\"{}", "\\\"{} x"};
constexpr std::array<std::string_view, 7> kMemberValues = {"\"{}\"", "'{}'", "{}", "[\"{}\"]", "{\"v\":\"{}\"}", "\"{} x",
                                                           "[\"{}"};
constexpr std::array<std::string_view, 10> kCredentials = {
    "Bearer {}", "Basic {}", "Token {}", "Digest username=\"bob\", response=\"{}\"", "Digest response=\"{}",
    "Xyz {}",    "{}",       "AWS4-HMAC-SHA256 Credential=a/b, Signature={}", "Digest response=\\\"{}\\\"",
    "\"Bearer {}\""};

std::string with_secret(std::string_view form) {
  std::string out(form);
  out.replace(out.find("{}"), 2, kSecret);
  return out;
}

// The planted value of the line, from the first eight bytes.
std::string planted(const std::uint8_t* b) {
  std::string form(pick(kPrefixes, b[6]));
  const std::string_view space = pick(kSpaces, b[2]);
  switch (b[0] % 3) {
    case 0:  // key, separator, value
      form += pick(kKeys, b[1]);
      form += space;
      form += pick(kSeparators, b[3]);
      form += space;
      form += with_secret(pick(kBareValues, b[4]));
      break;
    case 1: {  // a member whose name is quoted
      const std::string_view quote = pick(kKeyQuotes, b[5]);
      form += quote;
      form += pick(kKeys, b[1]);
      form += quote;
      form += space;
      form += pick(kMemberSeparators, b[3]);
      form += space;
      form += quote == "\\\"" ? "\\\"" + std::string(kSecret) + "\\\"" : with_secret(pick(kMemberValues, b[4]));
      break;
    }
    default:  // an Authorization header
      form += pick(kAuthNames, b[1]);
      form += pick(kSeparators, b[3]) == "=>" ? std::string_view(": ") : pick(kSeparators, b[3]);
      form += b[2] % 2 ? " " : "";
      form += with_secret(pick(kCredentials, b[4]));
      break;
  }
  form += pick(kSuffixes, b[7]);
  return form;
}

bool nothing_to_redact(std::string_view text) {
  std::string lower;
  std::size_t run = 0;
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x80 || c == '@') return false;  // non-ASCII letters fold onto key words (U+017F is "s")
    const bool token = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    run = token ? run + 1 : 0;
    if (run >= 26) return false;
    lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  for (std::string_view word : {"password", "pin", "otp", "token", "secret", "cookie", "authorization", "csrf",
                                "_barong_session", "[left out"}) {
    if (lower.find(word) != std::string::npos) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 8) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data + 8), size - 8);
  if (!vorlo::valid_utf8(rest) || rest.find(kSecret) != std::string_view::npos) return 0;

  if (nothing_to_redact(rest) && vorlo::files::redact(rest) != rest) std::abort();

  const auto at = vorlo::log::SystemClock::time_point(std::chrono::sys_days(std::chrono::year(2026) / 12 / 14));
  const std::string line =
      vorlo::log::format_line(at, vorlo::log::Level::Info, "vorlo_wallet_desktop_lib::net", "cevap",
                              {{"body", planted(data)}});
  // The log around the line: the input's text, split at its middle line break.
  const std::size_t middle = rest.find('\n', rest.size() / 2);
  const std::string_view before = middle == std::string_view::npos ? rest : rest.substr(0, middle);
  const std::string_view after = middle == std::string_view::npos ? std::string_view() : rest.substr(middle + 1);
  const std::string log = std::string(before) + "\n" + line + "\n" + std::string(after);
  if (vorlo::files::redact(log).find(kSecret) != std::string::npos) std::abort();
  return 0;
}
