/*
 * Parses a whole batch of opened URLs, then announces the acceptable ones in order. The two passes
 * matter: a malformed item drops the batch before any window is shown or event sent, while a wrong
 * scheme or excess length skips only that URL. Both forms of the native event are brought to text
 * and take this one path.
 */
#include "deeplink/deeplink.hpp"

#include <string>
#include <vector>

#include "base/json_read.hpp"
#include "log/log.hpp"
#include "weburl/weburl.hpp"

namespace vorlo::deeplink {

void deeplink_open_url(shell::Shell& shell, std::string_view payload, const std::function<void()>& show_main) {
  auto list = read_json(payload);
  if (list.is_discarded() || !list.is_array()) return;
  std::vector<std::string> urls;
  urls.reserve(list.size());
  for (const auto& item : list) {
    if (!item.is_string()) return;
    auto parsed = weburl::parse(item.get_ref<const std::string&>());
    if (!parsed) return;
    urls.push_back(std::move(parsed->href));
  }
  for (const auto& text : urls) {
    std::string lowered = text;
    for (auto& c : lowered) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    // The size is that of the parsed href in bytes: 4096 passes, 4097 is refused. The lowered copy
    // serves only this test; the event carries the href itself.
    if (text.size() > kUrlLimit || !lowered.starts_with("vorlowallet://")) {
      log::warn(kTarget, "derin bağlantı reddedildi (şema)");
      continue;
    }
    if (show_main) show_main();
    shell::Json event = shell::Json::object();
    event["url"] = text;
    shell.emit(kOpenEvent, shell::JsonText(event));
  }
}

void listen(shell::Shell& shell, std::function<void()> show_main) {
  // The handler keeps a reference to shell, so shell must outlive the registration.
  shell.listen_native(kNewUrlEvent, [&shell, show_main = std::move(show_main)](const shell::Json& value) {
    if (value.is_string()) {
      deeplink_open_url(shell, value.get_ref<const std::string&>(), show_main);
    } else {
      deeplink_open_url(shell, shell::JsonText(value).text, show_main);
    }
  });
}

}  // namespace vorlo::deeplink
