// Export content on arbitrary bytes: base64 is decoded only when it is exactly canonical base64
// (encoding the result again gives the same text), other content is kept as it is, and nothing
// over the size limit is ever answered.
//
// Input: one byte choosing the encoding (0: none, 1: "base64", other: an unknown name), then
// the content.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base64.hpp"
#include "files/files.hpp"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string content(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::optional<std::string_view> encoding;
  if (data[0] == 1) encoding = "base64";
  else if (data[0] != 0) encoding = "hex";

  auto decoded = vorlo::files::decode_export_content(content, encoding);
  if (data[0] != 1) {
    check(decoded.ok() && *decoded == content);
    return 0;
  }
  if (!decoded.ok()) {
    check(decoded.error().message == "export: bad base64");
    return 0;
  }
  check(decoded->size() <= vorlo::files::kContentLimit);
  check(vorlo::fuzz::base64(*decoded) == content);
  return 0;
}
