// Build tool: Brotli-compresses every file of a built page into a generated C++ table keyed by a
// perfect hash of the path, and embeds the shell's own page scripts together with their
// content-security-policy hashes.
//
//   vorlo_embed_assets [--dist DIR [--allow-missing] --function NAME --out FILE.cpp]
//                      [--script FILE ...] [--script-out FILE.cpp]
//
// Outputs are rewritten only when their content changes, so an unchanged page rebuilds nothing.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <brotli/encode.h>
#include <openssl/sha.h>

namespace fs = std::filesystem;

namespace {

struct Entry {
  std::string path;
  std::string data;  // compressed
};

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  if (!in && !in.eof()) throw std::runtime_error("cannot read " + p.string());
  return s.str();
}

void write_if_changed(const fs::path& p, const std::string& text) {
  std::error_code ec;
  if (fs::exists(p, ec) && read_file(p) == text) return;
  fs::create_directories(p.parent_path(), ec);
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + p.string());
}

BrotliEncoderMode mode_for(const std::string& path) {
  auto ext = fs::path(path).extension().string();
  if (ext == ".woff2" || ext == ".woff") return BROTLI_MODE_FONT;
  if (ext == ".html" || ext == ".js" || ext == ".mjs" || ext == ".css" || ext == ".json" || ext == ".svg" ||
      ext == ".txt")
    return BROTLI_MODE_TEXT;
  return BROTLI_MODE_GENERIC;
}

std::string compress(const std::string& data, BrotliEncoderMode mode) {
  std::string out(BrotliEncoderMaxCompressedSize(data.size()) + 16, '\0');
  size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, mode, data.size(),
                             reinterpret_cast<const uint8_t*>(data.data()), &size,
                             reinterpret_cast<uint8_t*>(out.data())))
    throw std::runtime_error("brotli compression failed");
  out.resize(size);
  return out;
}

// FNV-1a over the seed and the path, then a final mix so that the low bits used as the slot
// depend on every bit of the seed. The generated lookup repeats exactly this function.
uint64_t hash(const std::string& s, uint64_t seed) {
  uint64_t h = 1469598103934665603ull;
  for (int i = 0; i < 8; ++i) {
    h ^= (seed >> (8 * i)) & 0xff;
    h *= 1099511628211ull;
  }
  for (unsigned char c : s) {
    h ^= c;
    h *= 1099511628211ull;
  }
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  return h;
}

// A C++ string literal of arbitrary bytes, split into lines.
std::string literal(const std::string& bytes) {
  std::string out = "\"";
  size_t col = 0;
  for (unsigned char c : bytes) {
    if (col >= 100) {
      out += "\"\n    \"";
      col = 0;
    }
    if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\' && c != '?') {
      out += static_cast<char>(c);
      col += 1;
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
      col += 4;
    }
  }
  return out + "\"";
}

std::string base64(const unsigned char* data, size_t n) {
  static const char* t = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < n; i += 3) {
    uint32_t v = data[i] << 16;
    if (i + 1 < n) v |= data[i + 1] << 8;
    if (i + 2 < n) v |= data[i + 2];
    out += t[(v >> 18) & 63];
    out += t[(v >> 12) & 63];
    out += i + 1 < n ? t[(v >> 6) & 63] : '=';
    out += i + 2 < n ? t[v & 63] : '=';
  }
  return out;
}

std::string csp_hash(const std::string& script) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(script.data()), script.size(), digest);
  return "'sha256-" + base64(digest, sizeof digest) + "'";
}

std::string identifier(const fs::path& p) {
  std::string s = p.stem().string();
  for (auto& c : s) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) try {
  fs::path dist, out, script_out;
  std::string function = "embedded_assets";
  std::vector<fs::path> scripts;
  bool allow_missing = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) throw std::runtime_error("missing value after " + a);
      return argv[++i];
    };
    if (a == "--dist") dist = next();
    else if (a == "--out") out = next();
    else if (a == "--function") function = next();
    else if (a == "--script") scripts.emplace_back(next());
    else if (a == "--script-out") script_out = next();
    else if (a == "--allow-missing") allow_missing = true;
    else throw std::runtime_error("unknown argument " + a);
  }
  if (out.empty() && script_out.empty()) throw std::runtime_error("--out or --script-out is required");

  std::vector<Entry> entries;
  if (!dist.empty() && fs::is_directory(dist)) {
    for (const auto& f : fs::recursive_directory_iterator(dist)) {
      if (!f.is_regular_file()) continue;
      std::string rel = "/" + fs::relative(f.path(), dist).generic_string();
      entries.push_back({rel, compress(read_file(f.path()), mode_for(rel))});
    }
  } else if (!out.empty() && !allow_missing) {
    throw std::runtime_error("page folder not found: " + dist.string());
  }
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.path < b.path; });

  // Smallest power-of-two table of at least twice the entries and the first collision-free seed;
  // the table doubles when a thousand seeds all collide.
  size_t slots = 1;
  while (slots < entries.size() * 2) slots <<= 1;
  uint64_t seed = 0;
  std::vector<int> table;
  for (bool found = false; !found;) {
    for (uint64_t tries = 0; tries < 1000 && !found; ++tries, ++seed) {
      table.assign(slots, -1);
      found = true;
      for (size_t i = 0; i < entries.size() && found; ++i) {
        auto& slot = table[hash(entries[i].path, seed) & (slots - 1)];
        if (slot >= 0) found = false;
        slot = static_cast<int>(i);
      }
    }
    if (!found) slots <<= 1;
  }
  --seed;  // the loop stepped past the seed that worked

  std::vector<std::string> script_texts;
  for (const auto& s : scripts) script_texts.push_back(read_file(s));

  std::ostringstream o;
  o << "// Generated by vorlo_embed_assets; do not edit.\n"
       "#include <cstdint>\n#include <string_view>\n\n#include \"app_config.hpp\"\n\n"
       "namespace vorlo::config {\nnamespace {\n\n";
  for (size_t i = 0; i < entries.size(); ++i) {
    o << "// " << entries[i].path << "\nconstexpr char kData" << i << "[] =\n    " << literal(entries[i].data) << ";\n";
  }
  o << "\nconstexpr Asset kAssets[] = {\n";
  for (size_t i = 0; i < entries.size(); ++i) {
    o << "    {" << literal(entries[i].path) << ", std::string_view(kData" << i << ", sizeof kData" << i << " - 1)},\n";
  }
  if (entries.empty()) o << "    {\"\", {}},\n";
  o << "};\n\nconstexpr std::int16_t kSlots[" << slots << "] = {";
  for (size_t i = 0; i < table.size(); ++i) o << (i ? ", " : "") << table[i];
  o << "};\n\n"
       "std::uint64_t path_hash(std::string_view s) {\n"
       "  constexpr std::uint64_t kSeed = " << seed << "ull;\n"
       "  std::uint64_t h = 1469598103934665603ull;\n"
       "  for (int i = 0; i < 8; ++i) {\n    h ^= (kSeed >> (8 * i)) & 0xff;\n    h *= 1099511628211ull;\n  }\n"
       "  for (unsigned char c : s) {\n    h ^= c;\n    h *= 1099511628211ull;\n  }\n"
       "  h ^= h >> 33;\n  h *= 0xff51afd7ed558ccdull;\n  h ^= h >> 33;\n  return h;\n}\n\n"
       "const Asset* lookup(std::string_view path) {\n"
       "  int i = kSlots[path_hash(path) & " << (slots - 1) << "u];\n"
       "  if (i < 0 || kAssets[i].path != path) return nullptr;\n  return &kAssets[i];\n}\n\n"
       "}  // namespace\n\n"
       "AssetTable " << function << "() {\n  AssetTable t;\n  t.lookup = &lookup;\n  t.count = " << entries.size() << ";\n";
  for (const auto& s : script_texts) o << "  t.script_hashes.push_back(\"" << csp_hash(s) << "\");\n";
  o << "  return t;\n}\n\n}  // namespace vorlo::config\n";
  if (!out.empty()) write_if_changed(out, o.str());

  if (!script_out.empty()) {
    std::ostringstream s;
    s << "// Generated by vorlo_embed_assets; do not edit.\n#include <string_view>\n\n"
         "namespace vorlo::shell::gtk {\n\n";
    for (size_t i = 0; i < scripts.size(); ++i) {
      s << "extern const std::string_view k_" << identifier(scripts[i]) << ";\nconst std::string_view k_"
        << identifier(scripts[i]) << " =\n    " << literal(script_texts[i]) << ";\n\n";
    }
    s << "}  // namespace vorlo::shell::gtk\n";
    write_if_changed(script_out, s.str());
  }
  return 0;
} catch (const std::exception& e) {
  std::cerr << "vorlo_embed_assets: " << e.what() << "\n";
  return 1;
}
