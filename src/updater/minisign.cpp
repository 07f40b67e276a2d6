// minisign signatures over Ed25519 (libsodium): the legacy scheme signs the data itself, the
// prehashed one its BLAKE2b-512 hash; both carry a global signature over the signature and the
// trusted comment, which is checked too so that the comment cannot be swapped.

#include <sodium.h>

#include <array>
#include <cstring>

#include <fmt/format.h>

#include "updater/updater.hpp"

namespace vorlo::updater {
namespace {

// Checks a downloaded package against a minisign signature and hands back the trusted comment once
// both signatures hold. Key and signature take the same path: file_text yields the text of the
// file, lines_of cuts it into lines, and base64_decode turns the payload lines into bytes of a
// fixed layout. The order in verify_minisign matters: form and key id come first, then the
// signature over the data, and only then the signature over the comment. No state is kept between
// calls, and each failure returns a message.
constexpr std::size_t kKeyIdBytes = 8;
constexpr std::string_view kUntrusted = "untrusted comment:";
constexpr std::string_view kTrusted = "trusted comment: ";

std::optional<std::string> base64_decode(std::string_view text) {
  // Base64 decodes to fewer bytes than it has characters, so a buffer of the input's size is large
  // enough; the resize below cuts it to the real length.
  std::string out(text.size(), '\0');
  std::size_t len = 0;
  // Blanks and line breaks are skipped. Since no end pointer is passed, libsodium fails on
  // leftover characters instead of stopping at them.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), " \t\r\n",
                        &len, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0) {
    return std::nullopt;
  }
  out.resize(len);
  return out;
}

// The lines are views into `text`, so the string behind it must outlive them. A final line break
// adds no empty line, but empty lines in between are kept, so the callers can count on fixed
// positions.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    auto nl = text.find('\n');
    auto line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return lines;
}

// Text given either as the file itself or as the Base64 of the file.
std::optional<std::string> file_text(std::string_view given) {
  if (given.substr(0, kUntrusted.size()) == kUntrusted) return std::string(given);
  return base64_decode(given);
}

struct PublicKey {
  std::array<unsigned char, kKeyIdBytes> id{};
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> key{};
};

Expected<PublicKey, std::string> read_public_key(std::string_view given) {
  auto text = file_text(given);
  if (!text) return fail(std::string("the public key is not Base64"));
  auto lines = lines_of(*text);
  // Two forms are accepted: a comment line followed by the key line, or the key line alone.
  // Anything else becomes an empty line, which decodes to no bytes and fails the size test below.
  std::string_view line = lines.size() >= 2 && lines[0].substr(0, kUntrusted.size()) == kUntrusted ? lines[1]
                          : lines.size() == 1                                                      ? lines[0]
                                                                                                   : std::string_view();
  auto raw = base64_decode(line);
  // The layout is 2 bytes of algorithm, 8 of key id and 32 of key, 42 in all. The exact size is
  // what keeps both copies below in bounds.
  if (!raw || raw->size() != 2 + kKeyIdBytes + crypto_sign_PUBLICKEYBYTES || raw->substr(0, 2) != "Ed") {
    return fail(std::string("the public key is not a minisign Ed25519 key"));
  }
  PublicKey k;
  std::memcpy(k.id.data(), raw->data() + 2, kKeyIdBytes);
  std::memcpy(k.key.data(), raw->data() + 2 + kKeyIdBytes, k.key.size());
  return k;
}

}  // namespace

Expected<std::string, std::string> verify_minisign(std::string_view data, std::string_view signature,
                                                   std::string_view pubkey_base64) {
  // A repeated call returns 1, which is fine; only a negative result is a failure.
  if (sodium_init() < 0) return fail(std::string("the signature library cannot start"));
  auto key = read_public_key(pubkey_base64);
  if (!key.ok()) return fail(key.error());

  auto text = file_text(signature);
  if (!text) return fail(std::string("the signature is not Base64"));
  // `lines` points into `text`, which therefore has to live until the function returns.
  auto lines = lines_of(*text);
  if (lines.size() < 4 || lines[0].substr(0, kUntrusted.size()) != kUntrusted ||
      lines[2].substr(0, kTrusted.size()) != kTrusted) {
    return fail(std::string("the signature is not a minisign signature"));
  }
  auto sig = base64_decode(lines[1]);
  if (!sig || sig->size() != 2 + kKeyIdBytes + crypto_sign_BYTES) {
    return fail(std::string("the signature is not a minisign signature"));
  }
  const std::string algorithm = sig->substr(0, 2);
  if (algorithm != "Ed" && algorithm != "ED") return fail(fmt::format("unsupported signature algorithm {}", algorithm));
  // The id only picks the clearer error message; whether the key fits is decided by the
  // verification further down.
  if (std::memcmp(sig->data() + 2, key->id.data(), kKeyIdBytes) != 0) {
    return fail(std::string("the signature was made with another key"));
  }
  const auto* sig_bytes = reinterpret_cast<const unsigned char*>(sig->data() + 2 + kKeyIdBytes);

  int verified;
  if (algorithm == "ED") {
    std::array<unsigned char, crypto_generichash_BYTES_MAX> hash{};
    crypto_generichash(hash.data(), hash.size(), reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                       nullptr, 0);
    // Here the signed message is the 64-byte hash, not the package.
    verified = crypto_sign_verify_detached(sig_bytes, hash.data(), hash.size(), key->key.data());
  } else {
    verified = crypto_sign_verify_detached(sig_bytes, reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                                           key->key.data());
  }
  if (verified != 0) return fail(std::string("the signature does not match the package"));

  const std::string_view trusted = lines[2].substr(kTrusted.size());
  auto global = base64_decode(lines[3]);
  if (!global || global->size() != crypto_sign_BYTES) return fail(std::string("the signature's trusted comment is not signed"));
  // The global signature covers the 64 raw signature bytes followed by the comment without its
  // "trusted comment: " prefix, so exactly those bytes are rebuilt here.
  std::string signed_comment(reinterpret_cast<const char*>(sig_bytes), crypto_sign_BYTES);
  signed_comment.append(trusted);
  if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(global->data()),
                                  reinterpret_cast<const unsigned char*>(signed_comment.data()), signed_comment.size(),
                                  key->key.data()) != 0) {
    return fail(std::string("the signature's trusted comment does not match"));
  }
  return std::string(trusted);
}

}  // namespace vorlo::updater
