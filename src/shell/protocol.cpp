/*
 * Turns a request path into a decompressed embedded asset with its content type and headers.
 * serve_asset tries candidate paths through load_asset, which looks each one up in the table and
 * unpacks it with brotli_decompress; the first body that unpacks decides the path and the content
 * type. csp_with_hashes stands apart: it prepares a policy text, while serve_asset sends the
 * policy it is given unchanged, on HTML answers only.
 */
#include "shell/protocol.hpp"

#include <array>
#include <cstdint>

#include <brotli/decode.h>

#include "log/log.hpp"

namespace vorlo::shell {
namespace {

constexpr std::size_t kStep = 4096;

std::string lower_extension(std::string_view path) {
  auto slash = path.rfind('/');
  auto dot = path.rfind('.');
  // A dot before the last slash belongs to a folder name: "/v1.2/readme" has no extension, while
  // "/a/App.JS" gives "js".
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  std::string ext(path.substr(dot + 1));
  for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

}  // namespace

std::optional<std::string> brotli_decompress(std::string_view compressed) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (!state) return std::nullopt;
  std::string out;
  std::size_t avail_in = compressed.size();
  const auto* next_in = reinterpret_cast<const std::uint8_t*>(compressed.data());
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    // Each round adds a fresh step, then trims it to the bytes really written, so 10,000 bytes of
    // output take 4,096, 4,096 and 1,808. next_out is taken anew each round because resize may
    // move the buffer.
    std::size_t used = out.size();
    out.resize(used + kStep);
    std::size_t avail_out = kStep;
    auto* next_out = reinterpret_cast<std::uint8_t*>(out.data() + used);
    result = BrotliDecoderDecompressStream(state, &avail_in, &next_in, &avail_out, &next_out, nullptr);
    out.resize(used + (kStep - avail_out));
  }
  BrotliDecoderDestroyInstance(state);
  // NEEDS_MORE_INPUT here means the stream ended early; trailing bytes after the end are corrupt too.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || avail_in != 0) return std::nullopt;
  return out;
}

std::optional<std::string> load_asset(const config::AssetTable& table, std::string_view path) {
  if (!table.lookup) return std::nullopt;
  const config::Asset* asset = table.lookup(path);
  if (!asset) return std::nullopt;
  // A corrupt asset gives none just as an absent one does, so serve_asset moves on to its next
  // candidate.
  return brotli_decompress(asset->brotli);
}

std::string content_type_for(std::string_view path, std::string_view body) {
  static const std::array<std::pair<std::string_view, std::string_view>, 17> kTypes = {{
      {"html", "text/html"},
      {"htm", "text/html"},
      {"js", "text/javascript"},
      {"mjs", "text/javascript"},
      {"css", "text/css"},
      {"json", "application/json"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"svg", "image/svg+xml"},
      {"ico", "image/x-icon"},
      {"webp", "image/webp"},
      {"woff2", "font/woff2"},
      {"woff", "font/woff"},
      {"ttf", "font/ttf"},
      {"wasm", "application/wasm"},
      {"txt", "text/plain"},
  }};
  std::string ext = lower_extension(path);
  for (const auto& [e, type] : kTypes) {
    if (e == ext) return std::string(type);
  }
  // Unknown extension: look at the first bytes.
  std::string_view head = body.substr(0, std::min<std::size_t>(body.size(), 64));
  // Only the body's bytes are lowercased, so each prefix passed in must be lowercase already:
  // "<!DOCTYPE HTML" matches, and the signature "wOF2" is found as "wof2".
  auto starts = [&](std::string_view p) {
    if (head.size() < p.size()) return false;
    for (std::size_t i = 0; i < p.size(); ++i) {
      if (std::tolower(static_cast<unsigned char>(head[i])) != static_cast<unsigned char>(p[i])) return false;
    }
    return true;
  };
  if (starts("<!doctype html") || starts("<html")) return "text/html";
  if (starts("\x89png")) return "image/png";
  if (starts("wof2")) return "font/woff2";
  return "application/octet-stream";
}

std::string csp_with_hashes(std::string_view csp, const std::vector<std::string_view>& hashes) {
  std::string out(csp);
  if (hashes.empty()) return out;
  std::string extra;
  for (auto h : hashes) {
    extra += ' ';
    extra += h;
  }
  const std::string_view directive = "script-src";
  std::size_t pos = 0;
  while ((pos = out.find(directive, pos)) != std::string::npos) {
    bool at_start = pos == 0 || out[pos - 1] == ' ' || out[pos - 1] == ';';
    std::size_t after = pos + directive.size();
    // The name must stand alone: in "script-src-elem 'self'" the next character is "-", so the
    // search goes on behind it. The hashes go in before the closing ";": "script-src 'self';
    // img-src *" with hash H becomes "script-src 'self' H; img-src *".
    if (at_start && (after == out.size() || out[after] == ' ' || out[after] == ';')) {
      std::size_t end = out.find(';', after);
      if (end == std::string::npos) end = out.size();
      out.insert(end, extra);
      return out;
    }
    pos = after;
  }
  return out + "; script-src" + extra;
}

std::optional<AssetAnswer> serve_asset(const config::AssetTable& table, std::string_view csp,
                                       std::string_view request_path) {
  std::string path(request_path);
  while (!path.empty() && path.back() == '/') path.pop_back();
  if (path.empty()) path = "/index.html";
  if (path.front() != '/') path.insert(path.begin(), '/');

  std::optional<std::string> body;
  std::string found;
  // A request for "/docs/" is "/docs" by now, so "/docs", "/docs.html" and "/docs/index.html" are
  // tried in that order.
  for (const std::string& candidate : {path, path + ".html", path + "/index.html"}) {
    if ((body = load_asset(table, candidate))) {
      found = candidate;
      break;
    }
  }
  if (!body) {
    log::debug(kShellTarget, "Asset `" + path + "` not found; fallback to index.html");
    body = load_asset(table, "/index.html");
    if (!body) return std::nullopt;
    found = "/index.html";
  }

  AssetAnswer answer;
  answer.path = found;
  // The type follows the asset found, not the path requested: an unknown route answered by the
  // entry page must go out as HTML with the policy.
  answer.content_type = content_type_for(found, *body);
  answer.body = std::move(*body);
  if (answer.content_type == "text/html") answer.headers.emplace_back("Content-Security-Policy", std::string(csp));
  return answer;
}

}  // namespace vorlo::shell
