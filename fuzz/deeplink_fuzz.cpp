// The deep-link handler and the URL reader on arbitrary payloads: nothing crashes, every emitted
// link is a "vorlowallet://" URL within the size limit, and serialisations are printable ASCII.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "deeplink/deeplink.hpp"
#include "fake_shell.hpp"
#include "weburl/weburl.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static auto* shell = new vorlo::testing::FakeShell();
  std::string_view text(reinterpret_cast<const char*>(data), size);

  if (auto url = vorlo::weburl::parse(text)) {
    for (char c : url->href) {
      if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7F) std::abort();
    }
  }

  int shown = 0;
  vorlo::deeplink::deeplink_open_url(*shell, text, [&] { ++shown; });
  auto events = shell->events_named("deeplink:open");
  if (static_cast<int>(events.size()) != shown) std::abort();
  for (const auto& e : events) {
    const auto& url = e.payload.at("url").get_ref<const std::string&>();
    if (url.size() > 4096 || url.rfind("vorlowallet://", 0) != 0) std::abort();
  }
  shell->clear_events();
  return 0;
}
