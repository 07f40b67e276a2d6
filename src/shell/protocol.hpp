#pragma once
// The asset protocol's pure part: how a request path of the "vorlo" scheme maps to an embedded
// asset, its content type and its headers. The GTK shell feeds WebKit from it; nothing here needs
// a display.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app_config.hpp"

namespace vorlo::shell {

inline constexpr std::string_view kShellTarget = "vorlo_wallet_desktop_lib::shell";
inline constexpr std::string_view kScheme = "vorlo";
inline constexpr std::string_view kOrigin = "vorlo://localhost";

// Decompresses a whole Brotli stream into a buffer grown in 4,096-byte steps; none on a decoder
// error or a premature end.
std::optional<std::string> brotli_decompress(std::string_view compressed);

// The decompressed asset at exactly `path`, or none (absent or corrupt).
std::optional<std::string> load_asset(const config::AssetTable& table, std::string_view path);

// "text/html", "text/javascript", ...: by extension, and by content when the extension is unknown.
std::string content_type_for(std::string_view path, std::string_view body);

// The policy with the script hashes appended to its script-src directive.
std::string csp_with_hashes(std::string_view csp, const std::vector<std::string_view>& hashes);

struct AssetAnswer {
  std::string path;  // the asset that answered
  std::string content_type;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};

// Serves one request path (without query or fragment): the path without a trailing "/", then
// with ".html", then with "/index.html", and finally the entry page. None only when even the
// entry page is missing.
std::optional<AssetAnswer> serve_asset(const config::AssetTable& table, std::string_view csp_with_hashes,
                                       std::string_view request_path);

}  // namespace vorlo::shell
