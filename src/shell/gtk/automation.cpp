/*
 * Answers WebKit's automation sessions on one web context. `enable_automation` allows automation
 * there and hooks the context's start signal; that handler describes the application to the new
 * session and hooks the session's request for a view, which is answered with whatever `main_view`
 * returns at that moment. Both handlers share one heap-allocated record, which belongs to the
 * context's signal connection.
 */
#include "shell/gtk/automation.hpp"

#include <algorithm>
#include <array>
#include <charconv>

namespace vorlo::shell::gtk {
namespace {

struct Automation {
  std::string name;
  std::array<guint64, 3> version{};
  std::function<WebKitWebView*()> main_view;
};

// "0.1.6" → {0, 1, 6}; missing or unreadable parts count as 0.
std::array<guint64, 3> version_parts(std::string_view dotted) {
  std::array<guint64, 3> parts{};
  for (auto& part : parts) {
    auto dot = dotted.find('.');
    auto piece = dotted.substr(0, dot);
    // On failure `from_chars` leaves `part` at its initial 0, and it stops at the first non-digit:
    // "2.x.5-rc" gives {2, 0, 5}. A fourth part is never read.
    std::from_chars(piece.data(), piece.data() + piece.size(), part);
    if (dot == std::string_view::npos) break;
    dotted.remove_prefix(dot + 1);
  }
  return parts;
}

WebKitWebView* on_create_web_view_cb(WebKitAutomationSession*, gpointer data) {
  auto* automation = static_cast<Automation*>(data);
  WebKitWebView* view = automation->main_view ? automation->main_view() : nullptr;
  // The view stays owned by its window (the signal's answer is not a new reference).
  return view;
}

void on_automation_started_cb(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto* automation = static_cast<Automation*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, automation->name.c_str());
  webkit_application_info_set_version(info, automation->version[0], automation->version[1], automation->version[2]);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view_cb), automation);
}

}  // namespace

bool automation_requested(const std::vector<std::string>& args) {
  return std::find(args.begin(), args.end(), "--automation") != args.end();
}

void enable_automation(WebKitWebContext* context, std::string name, std::string_view version,
                       std::function<WebKitWebView*()> main_view) {
  auto* automation = new Automation{std::move(name), version_parts(version), std::move(main_view)};
  webkit_web_context_set_automation_allowed(context, TRUE);
  // The closure's destroy notify frees the record when the handler goes away; the sessions'
  // handlers only borrow it.
  g_signal_connect_data(
      context, "automation-started", G_CALLBACK(on_automation_started_cb), automation,
      [](gpointer data, GClosure*) { delete static_cast<Automation*>(data); }, GConnectFlags{});
}

}  // namespace vorlo::shell::gtk
