// The answer-text store on a run of answers (up to eight pieces of the input between "\n--\n", the
// JSON ones padded past the size from which the store keeps texts; a piece "!clear" starts a new
// client generation): every text it answers is the decoding of that very body, and its tag is
// that text's tag, so a changed text never comes back with a tag an earlier, different text had.
// A padded JSON piece goes to the store twice, as "application/json" and then as "text/plain":
// the same stored body read as text (a number, a string, null...) must not come back as the
// JSON's text.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

#include "net/net.hpp"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using vorlo::net::AnswerTexts;
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  AnswerTexts texts;
  int generations[2] = {};
  int generation = 0;
  texts.clear(&generations[generation]);
  std::map<std::string, std::string> text_of_tag;
  for (int piece = 0; !rest.empty() && piece < 8; ++piece) {
    const std::size_t end = rest.find("\n--\n");
    std::string body(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 4);
    if (body == "!clear") {
      generation ^= 1;
      texts.clear(&generations[generation]);
      continue;
    }
    // Small answers are never kept; pad every other one that is JSON to the size that is, with
    // white space after its value (not part of its JSON text; its text reading, a string, holds
    // the padding, which is the price of trying both).
    const bool padded = piece % 2 == 0 && vorlo::net::Json::accept(body);
    if (padded) body.resize(std::max(body.size(), AnswerTexts::kMinBytes), ' ');
    for (const std::string_view content_type : {"application/json", "text/plain"}) {
      if (piece % 2 && content_type != "text/plain") continue;
      const auto made = texts.text_of(&generations[generation], content_type, body);
      check(made.text != nullptr);
      const std::string fresh = vorlo::net::detail::decode_body(content_type, body)
                                    .dump(-1, ' ', false, vorlo::net::Json::error_handler_t::replace);
      check(*made.text == fresh);
      check(made.tag == vorlo::net::answer_tag(fresh));
      auto [it, added] = text_of_tag.emplace(made.tag, fresh);
      check(added || it->second == fresh);
      if (!padded) break;
    }
  }
  return 0;
}
