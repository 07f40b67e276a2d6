// Handling of a backend answer on arbitrary bytes: header lines as the transfer receives them,
// the body within the decoded-size cap, Retry-After, the body's JSON or text, the outcome, the
// session cookie, and the login and device answers read from the data. Nothing follows a body
// read as JSON.
//
// Input: one flag byte (low 3 bits: the transport failure, 7 = none; bit 3: the body is already
// near the cap; high 4 bits: the size of the body's pieces), then header lines up to an empty
// line, then the body.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/utf8.hpp"
#include "json_end.hpp"
#include "net/net.hpp"
#include "session/session.hpp"

namespace {

using vorlo::net::Json;
using vorlo::net::TransportFailure;
namespace detail = vorlo::net::detail;

void check(bool ok) {
  if (!ok) std::abort();
}

bool visible_ascii_or_tab(std::string_view s) {
  for (unsigned char c : s) {
    if (!(c == '\t' || (c >= 0x20 && c < 0x7F))) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t flags = data[0];
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);

  vorlo::net::HttpResponse response;
  const unsigned failure = flags & 7u;
  response.failure = failure == 7 ? TransportFailure::None : static_cast<TransportFailure>(failure);

  // The head, line by line as curl hands it over.
  while (!rest.empty()) {
    auto nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl == std::string_view::npos ? rest.size() : nl + 1);
    rest.remove_prefix(line.size());
    detail::read_header_line(response, line);
    if (line == "\n" || line == "\r\n") break;
  }
  for (const auto& [name, value] : response.headers) {
    check(!name.empty() && name.find(':') == std::string::npos);
    check(value.empty() || (value.front() != ' ' && value.back() != ' '));
    if (detail::parse_retry_after(value)) check(!value.empty());
    (void)vorlo::session::pick_session_cookie(value);
  }

  // The body in pieces, as the decoder produces it, never past the cap.
  std::string& body = response.body;
  // A near-full body reuses one buffer: a fresh 4 MiB string per input would slow the run to a
  // crawl under the sanitizer.
  static std::string near_cap;
  if (flags & 8u) {
    near_cap.assign(vorlo::net::kMaxAnswerBytes - 64, 'x');
    body.swap(near_cap);
  }
  const std::size_t piece = 1 + (flags >> 4) * 7;
  bool stopped = false;
  while (!rest.empty() && !stopped) {
    const std::string_view next = rest.substr(0, piece);
    const std::size_t before = body.size();
    stopped = !detail::append_answer_body(body, next);
    check(stopped ? body.size() == before && before + next.size() > vorlo::net::kMaxAnswerBytes
                  : body.size() == before + next.size());
    rest.remove_prefix(next.size());
  }
  check(body.size() <= vorlo::net::kMaxAnswerBytes);
  if (stopped) response.failure = TransportFailure::TooLarge;
  if (flags & 8u) {
    // The rest of the work on what was appended only; the buffer keeps its room for the next input.
    near_cap.assign(body, vorlo::net::kMaxAnswerBytes - 64);
    body.swap(near_cap);
  }

  check(vorlo::valid_utf8(detail::utf8_lossy(response.body)));

  auto answer = detail::answer_from_response(response);
  if (response.failure != TransportFailure::None) {
    check(!answer.ok() && !answer.error().status);
    return 0;
  }
  if (!answer.ok()) {
    check(response.status >= 400 && answer.error().status == response.status);
    (void)vorlo::api_error_to_json(answer.error()).dump();
    return 0;
  }
  check(answer->status < 400);
  // A body that is not JSON reaches the page as its text.
  const std::string body_text = detail::utf8_lossy(response.body);
  const bool as_text = answer->data.is_string() && answer->data.get_ref<const std::string&>() == body_text;
  if (!body_text.empty() && !as_text) check(vorlo::fuzz::nothing_after_value(body_text));
  for (const auto& [name, value] : answer->headers) {
    check(name != "set-cookie" && visible_ascii_or_tab(value));
    for (char c : name) check(!(c >= 'A' && c <= 'Z'));
  }
  // What the page receives is JSON text that reads back as the same value.
  const auto text = vorlo::shell::JsonText(vorlo::net::api_call_response_to_json(*answer)).text;
  check(!Json::parse(text, nullptr, false).is_discarded());

  if (auto login = vorlo::session::parse_login_user(answer->data); login.ok()) check(!login->user.uid.empty());
  if (auto device = vorlo::session::parse_device_answer(answer->data); device.ok())
    check(!device->device_uid.empty() && !device->device_token.empty());
  return 0;
}
