#include "external/external.hpp"

#include "log/log.hpp"
#include "weburl/weburl.hpp"

namespace vorlo::external {

std::optional<std::string> allowed_external_url(std::string_view url, std::span<const std::string_view> hosts) {
  auto parsed = weburl::parse(url);
  if (!parsed || parsed->scheme != "https" || !parsed->host || parsed->host->empty()) return std::nullopt;
  const std::string& host = *parsed->host;  // lower case after parsing
  for (std::string_view entry : hosts) {
    if (host == entry) return parsed->href;
    if (host.size() > entry.size() && host.ends_with(entry) && host[host.size() - entry.size() - 1] == '.')
      return parsed->href;
  }
  return std::nullopt;
}

Result<void> open_external(shell::Shell& shell, const std::string& url) {
  auto target = allowed_external_url(url);
  if (!target) {
    log::warn(kTarget, "dış bağlantı allowlist dışı", {{"url", "[redacted]"}});
    return fail(ipc_error_from_message("open: host not allowed"));
  }
  // The launcher gets the URL exactly as it was checked, so it cannot read a different host
  // out of the page's original text.
  auto opened = shell.url_opener().open(*target);
  if (!opened.ok()) return fail(ipc_error_from_message("open: " + opened.error()));
  return {};
}

Result<void> notify_show(shell::Shell& shell, const std::string& title, const std::optional<std::string>& body) {
  if (title.size() > kTitleLimit || (body && body->size() > kBodyLimit))
    return fail(ipc_error_from_message("notify: too long"));
  // Whether the desktop shows it is not reported back.
  (void)shell.notifier().show(title, body.value_or(std::string()));
  return {};
}

}  // namespace vorlo::external
