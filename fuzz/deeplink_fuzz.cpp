// The deep-link handler and the URL reader on arbitrary payloads: nothing crashes, every emitted
// link is a "vorlowallet://" URL within the size limit, and serialisations are printable ASCII
// (with spaces only in an opaque path). Nothing follows a payload that was acted on.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "deeplink/deeplink.hpp"
#include "fake_shell.hpp"
#include "json_end.hpp"
#include "weburl/weburl.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static auto* shell = new vorlo::testing::FakeShell();
  std::string_view text(reinterpret_cast<const char*>(data), size);

  if (auto url = vorlo::weburl::parse(text)) {
    // Browsers leave spaces raw in an opaque path ("scheme:a b"), and only there.
    const bool opaque = !url->host && url->href.compare(url->path_offset, 1, "/") != 0;
    for (std::size_t i = 0; i < url->href.size(); ++i) {
      const auto c = static_cast<unsigned char>(url->href[i]);
      if (c < 0x20 || c >= 0x7F) std::abort();
      if (c == ' ' && !(opaque && i >= url->path_offset)) std::abort();
    }
  }

  int shown = 0;
  vorlo::deeplink::deeplink_open_url(*shell, text, [&] { ++shown; });
  auto events = shell->events_named("deeplink:open");
  if (static_cast<int>(events.size()) != shown) std::abort();
  if (!events.empty() && !vorlo::fuzz::nothing_after_value(text)) std::abort();
  for (const auto& e : events) {
    const auto& url = e.payload.at("url").get_ref<const std::string&>();
    if (url.size() > 4096 || url.rfind("vorlowallet://", 0) != 0) std::abort();
  }
  shell->clear_events();
  return 0;
}
