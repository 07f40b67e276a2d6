#include "external/external.hpp"

#include <memory>

#include <boost/asio/post.hpp>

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

namespace {

// The launcher's outcome as an awaitable: none, or the launcher's error text. Not a coroutine
// itself, so its lambdas are built outside any coroutine frame.
shell::Task<std::optional<std::string>> launched(shell::UrlOpener& opener, std::string url) {
  return boost::asio::async_initiate<const boost::asio::use_awaitable_t<>, void(std::optional<std::string>)>(
      [&opener](auto handler, std::string url) {
        auto waiting = std::make_shared<decltype(handler)>(std::move(handler));
        opener.open(url, [waiting](shell::Outcome<void> outcome) {
          std::optional<std::string> error;
          if (!outcome.ok()) error = outcome.error();
          auto executor = boost::asio::get_associated_executor(*waiting);
          boost::asio::post(executor, [waiting, error = std::move(error)]() mutable {
            std::move (*waiting)(std::move(error));
          });
        });
      },
      boost::asio::use_awaitable, std::move(url));
}

}  // namespace

shell::Task<Result<void>> open_external(shell::Shell& shell, std::string url) {
  auto target = allowed_external_url(url);
  if (!target) {
    log::warn(kTarget, "dış bağlantı allowlist dışı", {{"url", "[redacted]"}});
    co_return fail(ipc_error_from_message("open: host not allowed"));
  }
  // The launcher gets the URL exactly as it was checked, so it cannot read a different host
  // out of the page's original text.
  std::optional<std::string> error = co_await launched(shell.url_opener(), std::move(*target));
  if (error) co_return fail(ipc_error_from_message("open: " + *error));
  co_return Result<void>{};
}

Result<void> notify_show(shell::Shell& shell, const std::string& title, const std::optional<std::string>& body) {
  if (title.size() > kTitleLimit || (body && body->size() > kBodyLimit))
    return fail(ipc_error_from_message("notify: too long"));
  // Whether the desktop shows it is not reported back.
  (void)shell.notifier().show(title, body.value_or(std::string()));
  return {};
}

}  // namespace vorlo::external
