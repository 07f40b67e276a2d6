// The asset server on an arbitrary request path (the input's first line) over a small table of
// its own: every request is answered, from the table's entry for the path itself, the path with
// ".html" or with "/index.html" (the first that exists, a trailing "/" dropped), else from the
// entry page; the body is that entry's content, the type the one the entry is served as, and the
// page's content security policy comes with every HTML answer and with nothing else. The content
// type of an arbitrary path and body (the rest of the input) is one of the known types, and
// "text/html" for any path ending in ".html" or ".HTML".

#include <brotli/encode.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

#include "shell/protocol.hpp"

namespace {

using vorlo::config::Asset;
using vorlo::config::AssetTable;

void check(bool ok) {
  if (!ok) std::abort();
}

constexpr std::string_view kCsp = "default-src 'self'";

struct Fixture {
  std::string_view path;
  std::string_view content;
  std::string_view type;
};

constexpr Fixture kFixtures[] = {
    {"/index.html", "<!doctype html><title>entry</title>", "text/html"},
    {"/about.html", "<p>about</p>", "text/html"},
    {"/docs/index.html", "<p>docs</p>", "text/html"},
    {"/assets/app.js", "export const x = 1;", "text/javascript"},
    {"/assets/App.CSS", "body{}", "text/css"},
    {"/assets/page.html.js", "'<html>'", "text/javascript"},
    {"/data.json", "{}", "application/json"},
    {"/img/logo.png", "\x89PNG", "image/png"},
    {"/fonts/a.woff2", "wOF2", "font/woff2"},
    {"/noext", "<HTML><p>sniffed</p>", "text/html"},
    {"/dir.js/file", "plain", "application/octet-stream"},
    {"/odd.bin", "\x89PNG\r\n", "image/png"},
};

constexpr std::string_view kTypes[] = {
    "text/html",     "text/javascript", "text/css",   "application/json", "image/png",
    "image/jpeg",    "image/svg+xml",   "image/x-icon", "image/webp",     "font/woff2",
    "font/woff",     "font/ttf",        "application/wasm", "text/plain", "application/octet-stream"};

// The fixtures' contents, Brotli-compressed once, by path.
const std::map<std::string, Asset, std::less<>>& assets() {
  static std::map<std::string, std::string> packed;
  static std::map<std::string, Asset, std::less<>> table;
  if (!table.empty()) return table;
  for (const auto& f : kFixtures) {
    std::string buffer(BrotliEncoderMaxCompressedSize(f.content.size()), '\0');
    std::size_t size = buffer.size();
    check(BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, f.content.size(),
                                reinterpret_cast<const std::uint8_t*>(f.content.data()), &size,
                                reinterpret_cast<std::uint8_t*>(buffer.data())) == BROTLI_TRUE);
    buffer.resize(size);
    const std::string& kept = packed[std::string(f.path)] = std::move(buffer);
    table.emplace(std::string(f.path), Asset{f.path, kept});
  }
  return table;
}

const Asset* lookup(std::string_view path) {
  auto it = assets().find(path);
  return it == assets().end() ? nullptr : &it->second;
}

const Fixture* fixture(std::string_view path) {
  for (const auto& f : kFixtures) {
    if (f.path == path) return &f;
  }
  return nullptr;
}

bool known_type(std::string_view type) {
  for (std::string_view t : kTypes) {
    if (t == type) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t nl = input.find('\n');
  const std::string_view request = input.substr(0, nl);
  const std::string_view body = nl == std::string_view::npos ? std::string_view() : input.substr(nl + 1);

  const AssetTable table{&lookup, std::size(kFixtures), {}};
  const auto answer = vorlo::shell::serve_asset(table, kCsp, request);
  check(answer.has_value());
  std::string path(request);
  while (!path.empty() && path.back() == '/') path.pop_back();
  if (path.empty()) path = "/index.html";
  if (path.front() != '/') path.insert(path.begin(), '/');
  std::string expected = "/index.html";
  for (const std::string& candidate : {path, path + ".html", path + "/index.html"}) {
    if (fixture(candidate)) {
      expected = candidate;
      break;
    }
  }
  check(answer->path == expected);
  const Fixture* served = fixture(expected);
  check(answer->body == served->content && answer->content_type == served->type);
  const bool html = answer->content_type == "text/html";
  check(answer->headers.size() == (html ? 1u : 0u));
  if (html) check(answer->headers[0].first == "Content-Security-Policy" && answer->headers[0].second == kCsp);

  const std::string type = vorlo::shell::content_type_for(request, body);
  check(known_type(type));
  check(vorlo::shell::content_type_for(std::string(request) + ".html", body) == "text/html");
  check(vorlo::shell::content_type_for(std::string(request) + ".HTML", body) == "text/html");
  return 0;
}
