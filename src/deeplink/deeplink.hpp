#pragma once
// Links of the "vorlowallet" scheme: the shell raises "deep-link://new-url" with the opened URLs;
// each acceptable one brings the main window forward and reaches the pages as "deeplink:open".

#include <functional>
#include <string_view>

#include "shell/shell.hpp"

namespace vorlo::deeplink {

inline constexpr std::string_view kTarget = "vorlo_wallet_desktop_lib::deeplink";
inline constexpr std::string_view kNewUrlEvent = "deep-link://new-url";
inline constexpr std::string_view kOpenEvent = "deeplink:open";
inline constexpr std::size_t kUrlLimit = 4096;

// Handles one new-URL event. `payload` is the text of a JSON array of URL strings; a payload
// that is not such an array, or holds one URL that does not parse, is dropped whole and silently.
// `show_main` brings the main window forward; it is called once per accepted URL, before the
// event. Main thread.
void deeplink_open_url(shell::Shell& shell, std::string_view payload, const std::function<void()>& show_main);

// Registers the handler for the shell's new-URL event. The event's value may be the array itself
// or its text.
void listen(shell::Shell& shell, std::function<void()> show_main);

}  // namespace vorlo::deeplink
