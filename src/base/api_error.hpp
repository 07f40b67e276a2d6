#pragma once
// The one error value of every native command, its JSON form for the page and its two log forms.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/expected.hpp"

namespace vorlo {

using Json = nlohmann::json;
// JSON objects the core builds list their members in ascending byte order; nlohmann::json's
// std::map-backed objects give exactly that.

enum class ApiErrorKind : std::uint8_t { Network = 0, Timeout = 1, Http = 2, ForbiddenPath = 3, Locked = 4, Bridge = 5 };

std::string_view api_error_kind_name(ApiErrorKind kind);       // "Network", ...
std::string_view api_error_kind_json_name(ApiErrorKind kind);  // "network", ...

struct ApiError {
  ApiErrorKind kind = ApiErrorKind::Bridge;
  std::optional<std::uint16_t> status;
  std::vector<std::string> codes;
  std::optional<Json> data;
  std::optional<std::uint64_t> retry_after_s;
  std::optional<std::string> until;
  std::optional<std::string> message;

  bool operator==(const ApiError&) const = default;
};

// Kind Bridge with the given message and nothing else.
ApiError ipc_error_from_message(std::string_view message);

// {codes, data?, kind, message?, retryAfterS?, status?, until?}: absent members are left out.
Json api_error_to_json(const ApiError& error);

// "Http 429 [code]": the kind's name, the status, the codes.
std::string api_error_display(const ApiError& error);

// ApiError { kind: Http, status: Some(429), codes: ["x"], data: None, ... }
std::string api_error_debug(const ApiError& error);

template <class T>
using Result = Expected<T, ApiError>;

}  // namespace vorlo
