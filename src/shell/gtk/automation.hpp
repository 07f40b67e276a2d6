#pragma once
// Test support: lets WebKitWebDriver drive the application. Inert unless the process was started
// with "--automation", the argument WebKitWebDriver's capabilities pass to the binary it launches.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <webkit2/webkit2.h>

namespace vorlo::shell::gtk {

// Whether "--automation" is among the process arguments (without the program name).
bool automation_requested(const std::vector<std::string>& args);

// Allows automation on the shell's one web context and answers each automation session: the
// session carries the application's name and dotted version, and its requests for a browsing
// context are answered with the web view that `main_view` returns (null when there is none, which
// the session reports as a failure). Web views must then be created with
// "is-controlled-by-automation" set. Main thread; `context` outlives the registration.
void enable_automation(WebKitWebContext* context, std::string name, std::string_view version,
                       std::function<WebKitWebView*()> main_view);

}  // namespace vorlo::shell::gtk
