/*
 * Signal and idle-source handlers that turn untyped C callbacks into calls on the shell's private
 * methods. The user data comes in two kinds, a WindowKey for a window's own signals and the
 * GtkShell itself for the asset scheme, the crash dialog and the idle sources. Nothing checks the
 * cast, so whoever connects a handler must pass the kind it expects. Window handlers that need the
 * record look it up on entry and do without when it is gone.
 */
#pragma once
// The C trampolines of every GTK and WebKit signal the shell connects, in one place: each finds the
// live record from its WindowKey and calls into the shell. They run on the GTK main thread.

#include <libsoup/soup.h>

#include "log/log.hpp"
#include "shell/gtk/detail/gtk_shell.hpp"
#include "shell/protocol.hpp"

namespace vorlo::shell::gtk::detail {

// C trampolines of the GTK and WebKit signals.
struct Callbacks {
  // The generation tells apart two windows that used the same label: a late signal keyed "main", 1
  // gets null once "main" is generation 2. The key itself must still be alive, as it is read
  // first.
  static WindowRecord* record(gpointer data) {
    auto* key = static_cast<WindowKey*>(data);
    WindowRecord* r = key->shell->find(key->label);
    return r && r->generation == key->generation ? r : nullptr;
  }

  static void scheme_request_cb(WebKitURISchemeRequest* request, gpointer data) {
    auto* shell = static_cast<GtkShell*>(data);
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    std::optional<AssetAnswer> answer;
    // `is_own_page` wants a slash after the origin and refuses null, so the bare origin is let in
    // separately. For other addresses `answer` stays empty and the request ends as not found.
    if (is_own_page(uri) || (uri && std::string_view(uri) == kOrigin)) {
      const char* path = webkit_uri_scheme_request_get_path(request);
      answer = serve_asset(shell->config().assets, shell->csp_, path ? path : "/");
    }
    if (!answer) {
      GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "asset not found");
      webkit_uri_scheme_request_finish_error(request, error);
      g_error_free(error);
      return;
    }
    auto size = static_cast<gint64>(answer->body.size());
    // The bytes are a copy, because WebKit may read the stream after `answer` is gone. Each unref
    // below drops only our own reference; the next object holds its own.
    GBytes* bytes = g_bytes_new(answer->body.data(), answer->body.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    g_bytes_unref(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
    g_object_unref(stream);
    webkit_uri_scheme_response_set_status(response, 200, "OK");
    webkit_uri_scheme_response_set_content_type(response, answer->content_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", answer->content_type.c_str());
    for (const auto& [name, value] : answer->headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
  }

  static gboolean message_cb(WebKitUserContentManager* content, JSCValue* message, WebKitScriptMessageReply* reply,
                             gpointer data) {
    WindowRecord* r = record(data);
    auto* shell = static_cast<WindowKey*>(data)->shell;
    // The record is tested first, as the second test reads through it. TRUE is returned for a
    // refused message too: its reply has already been sent.
    if (!r || r->content != content || !jsc_value_is_string(message)) {
      webkit_script_message_reply_return_error_message(reply, "invalid call");
      return TRUE;
    }
    char* text = jsc_value_to_string(message);
    std::string body = text ? text : "";
    g_free(text);
    shell->on_call(*r, body, reply, jsc_value_get_context(message));
    return TRUE;
  }

  static void load_changed_cb(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    WindowRecord* r = record(data);
    if (!r) return;
    auto* shell = static_cast<WindowKey*>(data)->shell;
    // Done at commit, not at start, so a load that fails before it leaves the old document's
    // listeners in place. It comes before the hook test because it is needed without a hook as
    // well.
    if (event == WEBKIT_LOAD_COMMITTED) r->listeners.clear();  // a new document: its listeners start over
    if (!shell->page_load) return;
    // A copy, so the name stays valid even if the hook closes the window and its record goes.
    std::string label = r->label;
    if (event == WEBKIT_LOAD_STARTED) shell->page_load(*shell, label, PageLoad::Started);
    if (event == WEBKIT_LOAD_FINISHED) shell->page_load(*shell, label, PageLoad::Finished);
  }

  static gboolean decide_policy_cb(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer) {
    // FALSE leaves the decision to WebKit. Responses must leave here, before the cast below, which
    // holds only for navigation decisions.
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (is_own_page(uri)) return FALSE;
    // Pages may only show the embedded assets; the URL itself is not logged.
    log::warn(kShellTarget, "uygulama dışı gezinme engellendi", {{"url", "[redacted]"}});
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }

  // Null means no new web view, so a script's request to open a window yields none.
  static GtkWidget* create_cb(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

  static gboolean focus_in_cb(GtkWidget*, GdkEvent*, gpointer data) {
    if (WindowRecord* r = record(data); r && r->options.on_focus_changed) r->options.on_focus_changed(true);
    return FALSE;
  }
  static gboolean focus_out_cb(GtkWidget*, GdkEvent*, gpointer data) {
    if (WindowRecord* r = record(data); r && r->options.on_focus_changed) r->options.on_focus_changed(false);
    return FALSE;
  }
  static gboolean window_state_cb(GtkWidget*, GdkEventWindowState* event, gpointer data) {
    // `new_window_state` is the whole state, not the change, so the one bit is masked out:
    // fullscreen and maximized together still give true.
    if (WindowRecord* r = record(data)) r->fullscreen = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    return FALSE;
  }
  static gboolean delete_cb(GtkWidget*, GdkEvent*, gpointer data) {
    // Saved now, while the widget still exists; `shutdown` likewise saves before it destroys.
    if (WindowRecord* r = record(data)) static_cast<WindowKey*>(data)->shell->save_window_state(*r);
    return FALSE;  // go on: the window is destroyed
  }
  static void web_process_terminated_cb(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
    if (WindowRecord* r = record(data)) static_cast<WindowKey*>(data)->shell->on_web_process_terminated(*r, reason);
  }
  static gboolean recover_cb(gpointer data) {
    static_cast<GtkShell*>(data)->recover_pages();
    return G_SOURCE_REMOVE;
  }
  static void crash_answer_cb(GtkDialog*, gint response, gpointer data) {
    static_cast<GtkShell*>(data)->on_crash_answer(response);
  }
  // Without this, `shutdown` would destroy a dialog that is already gone.
  static void crash_dialog_destroyed_cb(GtkWidget*, gpointer data) { static_cast<GtkShell*>(data)->crash_dialog_ = nullptr; }
  static void destroy_cb(GtkWidget*, gpointer data) {
    auto* key = static_cast<WindowKey*>(data);
    key->shell->on_destroyed(key->label, key->generation);
  }
  // One source serves a whole batch: three tasks enqueued before it fires all run in this call.
  // `run_queue` clears `idle_scheduled_` once the queue is empty, so the next task adds a new
  // source.
  static gboolean run_queue_cb(gpointer data) {
    static_cast<GtkShell*>(data)->run_queue();
    return G_SOURCE_REMOVE;
  }
};

}  // namespace vorlo::shell::gtk::detail
