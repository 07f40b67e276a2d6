// The updater's signature reader on an arbitrary signature file (or its Base64): nothing crashes,
// and what it accepts binds the package and the key: the same signature refuses a package with
// one more byte and another key, the Base64 of an accepted file is accepted with the same
// trusted comment, and that comment is the file's third line after "trusted comment: ".
// The seeds are minisign's own signatures of kData under kKey.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base64.hpp"
#include "updater/updater.hpp"

namespace {

constexpr std::string_view kData = "the package's bytes";
// minisign public keys: the one the seeds were made with, and another.
constexpr std::string_view kKey = "RWRgIg9RIk0Pqq0qrGm17OjrQ5xKEVoAV/masQOqpuIbsBiOJKqvgxdU";
constexpr std::string_view kOtherKey = "RWSCt5xLyIatN++yiUT9roAKIxyAy8BVV8LeAQ9Qw3YPQXGm30KB6lOz";

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view signature(reinterpret_cast<const char*>(data), size);
  auto verified = vorlo::updater::verify_minisign(kData, signature, kKey);
  if (!verified.ok()) return 0;
  check(!vorlo::updater::verify_minisign(std::string(kData) + "x", signature, kKey).ok());
  check(!vorlo::updater::verify_minisign(kData, signature, kOtherKey).ok());
  if (signature.starts_with("untrusted comment:")) {
    auto again = vorlo::updater::verify_minisign(kData, vorlo::fuzz::base64(signature), kKey);
    check(again.ok() && again.value() == verified.value());
    // The comment is the third line's text, whatever line breaks the file uses.
    std::string_view rest = signature;
    for (int i = 0; i < 2; ++i) rest.remove_prefix(rest.find('\n') + 1);
    std::string_view third = rest.substr(0, rest.find('\n'));
    if (third.ends_with('\r')) third.remove_suffix(1);
    check(third == "trusted comment: " + verified.value());
  }
  return 0;
}
