#pragma once
// External links and system notifications: `open_external` opens an https link to one of the
// allowed sites in the default browser; `notify_show` puts a notification on screen.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/api_error.hpp"
#include "shell/shell.hpp"

namespace vorlo::external {

inline constexpr std::string_view kTarget = "vorlo_wallet_desktop_lib::ipc";

// The sites the page may open, compared as whole domain names: the product's and the operator's
// web domains and the block explorers the activity views link to. config/external_hosts.json is
// the one place a deployment changes them; the build generates this list from it.
extern const std::span<const std::string_view> kExternalHosts;

inline constexpr std::size_t kTitleLimit = 200;
inline constexpr std::size_t kBodyLimit = 1000;

// The URL to hand to the launcher when `url` is an https link to an allowed host (the host
// itself or any sub-domain of it); none otherwise.
std::optional<std::string> allowed_external_url(std::string_view url,
                                                std::span<const std::string_view> hosts = kExternalHosts);

// Runtime worker. Starts the launcher and answers once it has exited; no thread waits for it
// meanwhile. A refusal logs the URL only as "[redacted]".
shell::Task<Result<void>> open_external(shell::Shell& shell, std::string url);

// Main thread; hands the notification to the notifier and does not wait for it.
Result<void> notify_show(shell::Shell& shell, const std::string& title, const std::optional<std::string>& body);

}  // namespace vorlo::external
