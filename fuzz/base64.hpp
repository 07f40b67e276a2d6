#pragma once
// Standard Base64 with padding, for targets that feed a reader both a text and its Base64.

#include <sodium.h>

#include <string>
#include <string_view>

namespace vorlo::fuzz {

inline std::string base64(std::string_view bytes) {
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

}  // namespace vorlo::fuzz
