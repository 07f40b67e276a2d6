// The page's `api_call` request on arbitrary text: the request reader, the query and form
// encodings and the allowlist. The reader answers a request or a decoder text; encodings use
// only their own alphabets; an admitted path is absolute and holds no "..", "?" or "#". The
// request is read as the call message reads it (read_json), and nothing follows a value read.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/json_depth.hpp"
#include "base/json_read.hpp"
#include "json_end.hpp"
#include "net/net.hpp"

namespace {

using vorlo::net::Json;
namespace detail = vorlo::net::detail;

void check(bool ok) {
  if (!ok) std::abort();
}

const std::vector<vorlo::net::AllowRule>& rules() {
  static const auto* compiled = new std::vector<vorlo::net::AllowRule>(vorlo::net::compile_allowlist().value());
  return *compiled;
}

bool form_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' || c == '-' ||
         c == '.' || c == '_' || c == '+';
}

bool hex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

// Only the form alphabet, "%XX" escapes and the `extra` separators.
void check_encoded(std::string_view text, std::string_view extra) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '%') {
      check(i + 2 < text.size() && hex(text[i + 1]) && hex(text[i + 2]));
      i += 2;
    } else {
      check(form_char(c) || extra.find(c) != std::string_view::npos);
    }
  }
}

void check_admission(std::string_view method, std::string_view path) {
  const std::string upper = detail::ascii_upper(method);
  if (!vorlo::net::is_allowed(rules(), upper, path)) return;
  check(!path.empty() && path.front() == '/');
  check(path.find("..") == std::string_view::npos && path.find('?') == std::string_view::npos &&
        path.find('#') == std::string_view::npos);
  // No dot segment: the path served is the path admitted.
  check(path.find("/./") == std::string_view::npos && !path.ends_with("/."));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);

  // "METHOD path" straight to the allowlist, and the text itself through the form encoding.
  if (auto sp = text.find(' '); sp != std::string_view::npos) check_admission(text.substr(0, sp), text.substr(sp + 1));
  check_encoded(detail::form_urlencode(text), "");

  // The request object as the call message carries it (nesting already limited there).
  if (!vorlo::json_within_depth(text)) return 0;
  const Json value = vorlo::read_json(text);
  if (value.is_discarded()) return 0;
  check(vorlo::fuzz::nothing_after_value(text));
  auto request = vorlo::net::api_call_request_from_json(value);
  if (!request.ok()) {
    check(!request.error().empty());
    return 0;
  }
  check_admission(request->method, request->path);
  check(detail::request_timeout(request->timeout_ms).count() <= static_cast<long long>(vorlo::net::kMaxTimeoutMs));
  if (request->query) {
    const std::string query = detail::encode_query(*request->query);
    check_encoded(query, "=&");
    std::size_t pairs = 0;
    for (const auto& [name, member] : request->query->items()) pairs += member.is_null() ? 0 : 1;
    std::size_t equals = 0;
    for (char c : query) equals += c == '=';
    check(equals == pairs);
  }
  if (request->body) {
    if (auto* form = std::get_if<vorlo::net::FormBody>(&*request->body)) {
      const std::string body = detail::multipart_body(*form, "fuzz-boundary");
      check(body.ends_with("--fuzz-boundary--\r\n"));
    }
  }
  return 0;
}
