/*
 * Builds an ApiError from a plain message and turns one into JSON, a short log text or a full
 * debug text. The two kind-name functions feed these forms: the capitalised names go into the log
 * texts, the lower-case ones into the JSON. The functions share no state and build their results
 * from their arguments alone.
 */
#include "base/api_error.hpp"

#include <fmt/format.h>

namespace vorlo {
namespace {

// Text in double quotes with the escapes of a structural debug form.
std::string debug_quoted(std::string_view text) {
  std::string out = "\"";
  // Taken as unsigned, so bytes from 0x80 up do not look negative and fall under the 0x20 test;
  // UTF-8 text passes through unchanged.
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          out += fmt::format("\\u{{{:x}}}", c);
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

// `show` runs only when a value is present, and its result must join onto a std::string.
template <class T, class F>
std::string optional_debug(const std::optional<T>& value, F&& show) {
  return value ? "Some(" + show(*value) + ")" : std::string("None");
}

}  // namespace

std::string_view api_error_kind_name(ApiErrorKind kind) {
  switch (kind) {
    case ApiErrorKind::Network: return "Network";
    case ApiErrorKind::Timeout: return "Timeout";
    case ApiErrorKind::Http: return "Http";
    case ApiErrorKind::ForbiddenPath: return "ForbiddenPath";
    case ApiErrorKind::Locked: return "Locked";
    case ApiErrorKind::Bridge: return "Bridge";
  }
  // Reached only by a value outside the enumerators, such as one made by a cast.
  return "Bridge";
}

std::string_view api_error_kind_json_name(ApiErrorKind kind) {
  switch (kind) {
    case ApiErrorKind::Network: return "network";
    case ApiErrorKind::Timeout: return "timeout";
    case ApiErrorKind::Http: return "http";
    case ApiErrorKind::ForbiddenPath: return "forbidden_path";
    case ApiErrorKind::Locked: return "locked";
    case ApiErrorKind::Bridge: return "bridge";
  }
  return "bridge";
}

ApiError ipc_error_from_message(std::string_view message) {
  ApiError e;
  e.kind = ApiErrorKind::Bridge;
  e.message = std::string(message);
  return e;
}

Json api_error_to_json(const ApiError& error) {
  Json out = Json::object();
  out["kind"] = api_error_kind_json_name(error.kind);
  if (error.status) out["status"] = *error.status;
  // Written even when there are no codes, as an empty array, unlike the optional members around
  // it.
  out["codes"] = error.codes;
  if (error.data) out["data"] = *error.data;
  if (error.retry_after_s) out["retryAfterS"] = *error.retry_after_s;
  if (error.until) out["until"] = *error.until;
  if (error.message) out["message"] = *error.message;
  return out;
}

std::string api_error_display(const ApiError& error) {
  // The message and data are left out: status 429 with codes a and b gives "Http 429 [a,b]".
  std::string out(api_error_kind_name(error.kind));
  if (error.status) out += fmt::format(" {}", *error.status);
  if (!error.codes.empty()) out += fmt::format(" [{}]", fmt::join(error.codes, ","));
  return out;
}

std::string api_error_debug(const ApiError& error) {
  std::string codes = "[";
  for (std::size_t i = 0; i < error.codes.size(); ++i) {
    if (i) codes += ", ";
    codes += debug_quoted(error.codes[i]);
  }
  codes += "]";
  auto num = [](auto n) { return std::to_string(n); };
  // Doubled braces in the format string print as single ones.
  return fmt::format(
      "ApiError {{ kind: {}, status: {}, codes: {}, data: {}, retry_after_s: {}, until: {}, message: {} }}",
      api_error_kind_name(error.kind), optional_debug(error.status, num), codes,
      optional_debug(error.data, [](const Json& j) { return j.dump(); }), optional_debug(error.retry_after_s, num),
      optional_debug(error.until, debug_quoted), optional_debug(error.message, debug_quoted));
}

}  // namespace vorlo
