/*
 * Checks how packed page assets are looked up, unpacked and served, by comparing them with the
 * files on disk they were built from. The fixture table drives the tests of lookup, fallback,
 * logging and policy headers, while the last test repeats the byte comparison on the table
 * embedded in the executable and follows the references between its files. Smaller tests feed the
 * decompressor, the content type choice and the policy builder directly with hand-made input.
 */
#include <gtest/gtest.h>

#include <brotli/encode.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "log/log.hpp"
#include "shell/protocol.hpp"

namespace vorlo::config {
AssetTable bridge_fixture_assets();
}

namespace vorlo::shell {
namespace {

// Binary mode keeps line ends untouched, which the byte comparisons need. A file that cannot be
// opened reads as an empty string.
std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

const std::filesystem::path kFixture = VORLO_BRIDGE_FIXTURE_DIR;

TEST(AssetTable, DecompressedAssetsEqualTheBuiltFilesByteForByte) {
  auto table = config::bridge_fixture_assets();
  std::size_t files = 0;
  for (const auto& f : std::filesystem::recursive_directory_iterator(kFixture)) {
    if (!f.is_regular_file()) continue;
    ++files;
    // The generic form has forward slashes on each platform, so assets/logo.png becomes the table
    // key /assets/logo.png.
    std::string path = "/" + std::filesystem::relative(f.path(), kFixture).generic_string();
    auto body = load_asset(table, path);
    ASSERT_TRUE(body) << path;
    EXPECT_EQ(*body, read_file(f.path())) << path;
  }
  // The loop only proves that each file is in the table; equal counts also rule out table entries
  // with no file behind them.
  EXPECT_EQ(table.count, files);
  // Keys match exactly: a directory, another letter case or a missing leading slash finds nothing.
  EXPECT_FALSE(load_asset(table, "/assets"));
  EXPECT_FALSE(load_asset(table, "/INDEX.HTML"));
  EXPECT_FALSE(load_asset(table, "index.html"));
}

// Unknown paths, a missing script included, answer with the entry page and its type, so the page's
// own routes survive a reload. A trailing slash does not hide an existing asset:
// /assets/app-fixture.js/ still gives the script.
TEST(AssetProtocol, LookupAndFallbackToTheEntryPage) {
  auto table = config::bridge_fixture_assets();
  const std::string entry = read_file(kFixture / "index.html");
  struct Case {
    std::string request;
    std::string path;
    std::string type;
  } cases[] = {
      {"/", "/index.html", "text/html"},
      {"", "/index.html", "text/html"},
      {"/index.html", "/index.html", "text/html"},
      {"/profile/devices", "/index.html", "text/html"},
      {"/send/usdt/", "/index.html", "text/html"},
      {"/assets/missing-12345678.js", "/index.html", "text/html"},
      {"/assets/app-fixture.js", "/assets/app-fixture.js", "text/javascript"},
      {"/assets/app-fixture.css", "/assets/app-fixture.css", "text/css"},
      {"/assets/logo.png", "/assets/logo.png", "image/png"},
      {"/assets/app-fixture.js/", "/assets/app-fixture.js", "text/javascript"},
      {"/index", "/index.html", "text/html"},
  };
  for (const auto& c : cases) {
    auto a = serve_asset(table, "CSP", c.request);
    ASSERT_TRUE(a) << c.request;
    EXPECT_EQ(a->path, c.path) << c.request;
    EXPECT_EQ(a->content_type, c.type) << c.request;
    if (c.path == "/index.html") {
      EXPECT_EQ(a->body, entry) << c.request;
    }
    // The policy is expected as the first header of HTML answers and must not stand there for
    // other types. The emptiness test has to come before the access to element 0.
    bool has_csp = !a->headers.empty() && a->headers[0].first == "Content-Security-Policy" && a->headers[0].second == "CSP";
    EXPECT_EQ(has_csp, c.type == "text/html") << c.request;
  }
}

TEST(AssetProtocol, FallbackIsLoggedAtDebugLevel) {
  auto table = config::bridge_fixture_assets();
  log::Capture capture;
  ASSERT_TRUE(serve_asset(table, "", "/home"));
  EXPECT_EQ(capture.count("Asset `/home` not found; fallback to index.html"), 1u);
  ASSERT_TRUE(serve_asset(table, "", "/"));
  // Still one record in total, so the request for / counted as a direct hit and logged nothing.
  EXPECT_EQ(capture.records().size(), 1u);
}

// With no entry page in the table the fallback has nothing to give either, so the result is empty.
TEST(AssetProtocol, EmptyTableAnswersNothing) {
  config::AssetTable empty;
  EXPECT_FALSE(serve_asset(empty, "", "/"));
}

std::string compress(const std::string& text) {
  std::string out(BrotliEncoderMaxCompressedSize(text.size()) + 16, '\0');
  // Goes in as the capacity of the buffer and comes back as the number of bytes written, to which
  // the buffer is then cut.
  size_t n = out.size();
  BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                        reinterpret_cast<const uint8_t*>(text.data()), &n, reinterpret_cast<uint8_t*>(out.data()));
  out.resize(n);
  return out;
}

TEST(Brotli, RoundTripAcrossManyStepsAndCorruptStreams) {
  std::string big;
  // The products stay below 2^31 (19999 * 7919 is 158,372,081). The text starts 0,7919,5831, and
  // comes to nearly 98,000 bytes.
  for (int i = 0; i < 20000; ++i) big += std::to_string(i * 7919 % 10007) + ",";  // well beyond one 4,096-byte step
  std::string packed = compress(big);
  EXPECT_EQ(brotli_decompress(packed), big);
  // Empty text still packs to a valid stream, so the result is present but empty. Empty input, in
  // the last check, is no stream at all and is refused.
  EXPECT_EQ(brotli_decompress(compress("")), "");
  EXPECT_FALSE(brotli_decompress(packed.substr(0, packed.size() / 2)));  // premature end
  EXPECT_FALSE(brotli_decompress(packed + "x"));                         // bytes after the end
  EXPECT_FALSE(brotli_decompress("\xff\xff\xff\xff garbage"));
  EXPECT_FALSE(brotli_decompress(""));
}

// The extension decides first, whatever its letter case; without one the start of the body does.
// In /x.y/blob the dot belongs to a directory, so it is no extension, and the unrecognized body
// ends as application/octet-stream.
TEST(AssetProtocol, ContentTypes) {
  struct Case {
    const char* path;
    const char* body;
    const char* type;
  } cases[] = {
      {"/a.html", "", "text/html"},          {"/a.js", "", "text/javascript"},
      {"/a.mjs", "", "text/javascript"},     {"/a.CSS", "", "text/css"},
      {"/a.json", "", "application/json"},   {"/a.png", "", "image/png"},
      {"/a.woff2", "", "font/woff2"},        {"/a.svg", "", "image/svg+xml"},
      {"/page", "<!DOCTYPE html><p>", "text/html"},
      {"/blob", "\x89PNG\r\n", "image/png"}, {"/x.y/blob", "data", "application/octet-stream"},
  };
  for (const auto& c : cases) EXPECT_EQ(content_type_for(c.path, c.body), c.type) << c.path;
}

// Hashes go at the end of an existing script-src, leaving the directives after it in place. A
// policy without script-src gets a new one at its end, and an empty list changes nothing.
TEST(AssetProtocol, ScriptHashesJoinScriptSrc) {
  const std::vector<std::string_view> hashes = {"'sha256-a'", "'sha256-b'"};
  EXPECT_EQ(csp_with_hashes("default-src 'none'; script-src 'self'; style-src 'self'", hashes),
            "default-src 'none'; script-src 'self' 'sha256-a' 'sha256-b'; style-src 'self'");
  EXPECT_EQ(csp_with_hashes("default-src 'none'; worker-src 'self'", hashes),
            "default-src 'none'; worker-src 'self'; script-src 'sha256-a' 'sha256-b'");
  EXPECT_EQ(csp_with_hashes("script-src 'self'", {}), "script-src 'self'");
}

TEST(AssetProtocol, ShippedPolicyCarriesTheShellScriptHashes) {
  auto config = config::build_app_config();
  auto fixture = config::bridge_fixture_assets();
  ASSERT_EQ(fixture.script_hashes.size(), 2u);
  for (auto h : fixture.script_hashes) {
    // 8 characters of 'sha256- with its opening quote, 44 of base64 for a 32-byte digest, and the
    // closing quote make 53.
    EXPECT_EQ(h.size(), 53u);
    EXPECT_EQ(h.substr(0, 8), "'sha256-");
  }
  EXPECT_EQ(config.assets.script_hashes, fixture.script_hashes);
  std::string csp = csp_with_hashes(config.csp, config.assets.script_hashes);
  // The first hash must directly follow 'self', which shows that it joined the existing directive.
  EXPECT_NE(csp.find(std::string("script-src 'self' ") + std::string(fixture.script_hashes[0])), std::string::npos);
  EXPECT_NE(csp.find("; form-action 'none'"), std::string::npos);
}

}  // namespace
}  // namespace vorlo::shell

namespace vorlo::shell {
namespace {

// The table shipped in the executable, when the page was built before this build.
TEST(ShippedPage, EveryReferencedAssetIsPresentAndEqualsTheBuiltFile) {
  auto table = config::embedded_assets();
  if (table.count == 0) GTEST_SKIP() << "the page was not built: run npm run build in web/";
  const std::filesystem::path dist = VORLO_WEB_DIST;
  std::size_t files = 0;
  std::set<std::string> referenced;
  // Captures the bare file name after /assets/ or ./ in the text. Both forms are stored as
  // /assets/name, since ./chunk.js is taken as relative to the assets directory.
  const std::regex reference(R"((?:/assets/|\./)([A-Za-z0-9_.@-]+\.(?:js|css|woff2|png|json)))");
  for (const auto& f : std::filesystem::recursive_directory_iterator(dist)) {
    if (!f.is_regular_file()) continue;
    ++files;
    std::string path = "/" + std::filesystem::relative(f.path(), dist).generic_string();
    auto body = load_asset(table, path);
    ASSERT_TRUE(body) << path;
    ASSERT_EQ(*body, read_file(f.path())) << path;
    auto ext = f.path().extension();
    if (ext == ".html" || ext == ".js" || ext == ".css") {
      // The iterator points into the unpacked body, which therefore has to live until the loop
      // ends.
      for (std::sregex_iterator it(body->begin(), body->end(), reference), end; it != end; ++it) {
        referenced.insert("/assets/" + (*it)[1].str());
      }
    }
  }
  EXPECT_EQ(table.count, files);
  // Without this, a pattern that matched nothing would let the next loop pass with no check made.
  EXPECT_FALSE(referenced.empty());
  for (const auto& path : referenced) EXPECT_TRUE(table.lookup(path)) << path << " is referenced but not embedded";
  auto entry = serve_asset(table, "policy", "/wallet/home");
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->path, "/index.html");
}

}  // namespace
}  // namespace vorlo::shell
