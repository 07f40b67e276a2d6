// The page's side of the GTK shell: a page's call and its one reply, the shell's own commands, and
// the events delivered to the pages' listeners and to the core's native listeners. A call and
// its reply run on the GTK main thread; emit and emit_to may be called from any thread and
// deliver on the main one.

#include "shell/gtk/detail/gtk_shell.hpp"

#include <fmt/format.h>

#include "base/json_depth.hpp"
#include "base/json_read.hpp"
#include "log/log.hpp"
#include "shell/call_message.hpp"
#include "shell/protocol.hpp"

namespace vorlo::shell::gtk::detail {
namespace {

// Turns plain text into a quoted and escaped JSON string, the form `settle` needs because it
// splices the error into the envelope unchanged.
std::string shell_text_error(std::string_view text) { return JsonText(Json(std::string(text))).text; }

// The shell's argument texts, in the same form as the core's argument reader.
std::string invalid_arg(std::string_view command, std::string_view key, std::string_view message) {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command, message);
}

bool valid_event_name(std::string_view name) {
  if (name.empty()) return false;
  // Plain ASCII ranges keep the answer independent of the locale and refuse quotes, spaces and
  // every non-ASCII byte.
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
              c == ':' || c == '_';
    if (!ok) return false;
  }
  return true;
}

// The page's answer channel: one reply, given exactly once on the main thread.
class ReplyResolver final : public Resolver {
 public:
  // Takes its own references to the reply and the context, since a command may answer long after
  // the signal handler that received them has returned. The task posted by `settle` gives both
  // back.
  ReplyResolver(GtkShell& shell, WebKitScriptMessageReply* reply, JSCContext* context)
      : shell_(shell), reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}
  // Runs when the last holder lets go of the resolver. A command that drops it unanswered still
  // gets a reply to the page, which would otherwise wait forever.
  ~ReplyResolver() override {
    if (!done_.load()) settle(false, shell_text_error("the command ended without an answer"));
  }
  void resolve(JsonText value) override { settle(true, std::move(value.text)); }
  void reject(JsonText error) override { settle(false, std::move(error.text)); }

 private:
  void settle(bool ok, std::string value) {
    // The first answer wins, from whichever thread; later ones do nothing. This also keeps the two
    // references from being released twice.
    if (done_.exchange(true)) return;
    // `value` must already be JSON text: resolving with 5 sends {"ok":true,"value":5}.
    std::string envelope = std::string(ok ? R"({"ok":true,"value":)" : R"({"ok":false,"error":)") + value + "}";
    // The task captures these copies and not `this`, because the resolver may be destroyed before
    // the task runs, as it is when the destructor settles.
    auto* reply = reply_;
    auto* context = context_;
    shell_.post_to_main([reply, context, envelope = std::move(envelope)] {
      JSCValue* v = jsc_value_new_string(context, envelope.c_str());
      webkit_script_message_reply_return_value(reply, v);
      g_object_unref(v);
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    });
  }
  GtkShell& shell_;
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
  std::atomic<bool> done_{false};
};

}  // namespace

namespace {

// The payload goes into page script as a literal, so it must be JSON and nothing else.
std::string checked_payload(const JsonText& payload, std::string_view event) {
  // Nesting depth is checked before parsing, so text that is too deep never reaches the parser and
  // is treated like invalid JSON. The result is written out again from the parsed value, not
  // passed on as it came.
  OrderedJson value = json_within_depth(payload.text)
                          ? read_json<OrderedJson>(payload.text)  // keeps the members' order
                          : OrderedJson(OrderedJson::value_t::discarded);
  if (value.is_discarded()) {
    log::error(kShellTarget, "olay yükü JSON değil; null gönderiliyor", {{"event", event}});
    return "null";
  }
  return JsonText(value).text;
}

}  // namespace

void GtkShell::emit(std::string_view event, const JsonText& payload) {
  // The payload is checked on the caller's thread while the captures are built. Event and text are
  // owned strings, as the caller's views may be gone when the task runs.
  post_to_main([this, event = std::string(event), text = checked_payload(payload, event)] {
    deliver(std::nullopt, event, text);
  });
}

void GtkShell::emit_to(std::string_view label, std::string_view event, const JsonText& payload) {
  post_to_main([this, label = std::string(label), event = std::string(event), text = checked_payload(payload, event)] {
    deliver(label, event, text);
  });
}

// Without a label the event goes to each window that listens for it; a label that matches no
// window delivers nothing. `payload` is pasted into the script as is, so callers must pass valid
// JSON text.
void GtkShell::deliver(std::optional<std::string> label, const std::string& event, const std::string& payload) {
  for (auto& [l, r] : windows_) {
    if (label && l != *label) continue;
    auto it = r->listeners.find(event);
    if (it == r->listeners.end()) continue;
    for (const Listener& listener : it->second) {
      // The `&&` makes the script do nothing on a page that has not defined the function. Doubled
      // braces are fmt's escape: handler 7 and id 3 give (7,{"event":"a","id":3,"payload":null}).
      std::string script = fmt::format(
          "window.__VORLO_IPC_DELIVER__&&window.__VORLO_IPC_DELIVER__({},{{\"event\":{},\"id\":{},\"payload\":{}}})",
          listener.handler, JsonText(Json(event)).text, listener.id, payload);
      webkit_web_view_evaluate_javascript(r->view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                          nullptr, nullptr, nullptr, nullptr);
    }
  }
}

void GtkShell::listen_native(std::string_view event, std::function<void(const Json&)> handler) {
  std::lock_guard lock(native_mutex_);
  native_[std::string(event)].push_back(std::move(handler));
}

void GtkShell::raise_native(const std::string& event, const Json& payload) {
  std::vector<std::function<void(const Json&)>> handlers;
  {
    std::lock_guard lock(native_mutex_);
    // The handlers are copied so that they run without the lock held: one of them may call
    // `listen_native` itself, and what it adds is first called at the next event.
    if (auto it = native_.find(event); it != native_.end()) handlers = it->second;
  }
  for (auto& h : handlers) {
    // Each handler has its own try block, so one that throws does not keep the later ones from
    // running.
    try {
      h(payload);
    } catch (...) {
      log::error(kShellTarget, "yerel olay dinleyicisi hata verdi", {{"event", event}});
    }
  }
}

std::vector<std::string> GtkShell::deep_links_in(const std::vector<std::string>& arguments) const {
  // Schemes are case-insensitive: VORLOWALLET:// names the same scheme as vorlowallet://.
  auto same_scheme = [](std::string_view arg, std::string_view scheme) {
    // The colon must follow the scheme directly: scheme "ab" matches "AB:x" but not "abc:x". The
    // size test comes first because it keeps the index within the argument.
    if (arg.size() <= scheme.size() || arg[scheme.size()] != ':') return false;
    for (std::size_t i = 0; i < scheme.size(); ++i) {
      if (g_ascii_tolower(arg[i]) != g_ascii_tolower(scheme[i])) return false;
    }
    return true;
  };
  std::vector<std::string> out;
  for (const auto& a : arguments) {
    for (const auto& scheme : deep_link_schemes) {
      if (same_scheme(a, scheme)) {
        out.push_back(a);
        // An argument is listed once even if the configured schemes contain duplicates.
        break;
      }
    }
  }
  return out;
}

// All links of one launch travel in a single event as a JSON array; without links no event is
// raised.
void GtkShell::raise_deep_links(const std::vector<std::string>& arguments) {
  auto links = deep_links_in(arguments);
  if (links.empty()) return;
  raise_native("deep-link://new-url", Json(links));
}

void GtkShell::on_call(WindowRecord& record, const std::string& message, WebKitScriptMessageReply* reply,
                       JSCContext* context) {
  // Made before any check, so that every way out of this method, early returns and exceptions
  // included, ends in a reply.
  auto resolver = std::make_shared<ReplyResolver>(*this, reply, context);
  // Judged by the address the view shows now, before the message is even parsed.
  if (!is_own_page(webkit_web_view_get_uri(record.view))) {
    log::warn(kShellTarget, "uygulama dışı sayfadan komut reddedildi", {{"label", record.label}});
    resolver->reject(JsonText::raw(shell_text_error("commands are only served to the application's own pages")));
    return;
  }
  auto parsed = read_call_message(message);
  if (!parsed.ok()) {
    if (!parsed.error().command.empty())
      log::warn(kShellTarget, "komut argümanları sınırı aştı", {{"command", parsed.error().command}});
    resolver->reject(JsonText::raw(shell_text_error(parsed.error().text)));
    return;
  }
  Call call;
  call.command = std::move(parsed->command);
  call.args = std::move(parsed->args);
  call.repeated_fields = std::move(parsed->repeated_fields);
  // The label comes from the record that received the call, not from the message, so a page cannot
  // speak for another window. The permission check in `shell_command` relies on this.
  call.window = record.label;
  call.resolver = resolver;
  try {
    if (call.command.rfind("plugin:", 0) == 0) {
      shell_command(record, std::move(call));
      return;
    }
    // Copied because `call` has been moved away by the time the "not found" text is built.
    std::string name = call.command;
    if (!invoke || !invoke(*this, std::move(call))) {
      resolver->reject(JsonText::raw(shell_text_error(fmt::format("Command {} not found", name))));
    }
  } catch (const std::exception& e) {
    // The exception's text goes to the log only; the page gets a fixed message. If the command had
    // already answered, this rejection has no effect.
    log::error(kShellTarget, "komut köprüsü hata verdi", {{"error", e.what()}});
    resolver->reject(JsonText::raw(shell_text_error("internal error")));
  }
}

// Expects a command that starts with "plugin:", as `on_call` has checked; the 7 below is that
// prefix's length. `call` is held by value, which keeps the resolver behind the reference alive
// until the return.
void GtkShell::shell_command(WindowRecord& record, Call call) {
  auto& resolver = *call.resolver;
  auto reject_text = [&](const std::string& text) { resolver.reject(JsonText::raw(shell_text_error(text))); };
  // "plugin:event|listen" -> group "event", command "listen".
  std::string_view full = call.command;
  auto bar = full.find('|');
  std::string group(full.substr(7, bar == std::string_view::npos ? std::string_view::npos : bar - 7));
  std::string name(bar == std::string_view::npos ? std::string_view() : full.substr(bar + 1));
  // Checked on the full command name before any argument is read, so a command that does not exist
  // is also refused here unless the configuration allows it.
  if (!config_.allows(record.label, call.command)) {
    log::warn(kShellTarget, "kabuk komutu bu pencereye izinli değil", {{"command", call.command}, {"label", record.label}});
    reject_text(fmt::format("{}.{} not allowed on window \"{}\"", group, name, record.label));
    return;
  }
  const Json& args = call.args;
  // Null means the key is absent or the arguments are not an object. A key that holds JSON null is
  // found, and then fails its type check instead of counting as missing.
  auto field = [&](const char* key) -> const Json* {
    if (!args.is_object()) return nullptr;
    auto it = args.find(key);
    return it == args.end() ? nullptr : &*it;
  };
  auto missing = [&](const char* key) {
    reject_text(invalid_arg(name, key, fmt::format("command {} missing required key {}", name, key)));
  };
  // This helper and `u32` reject the call themselves before returning false, so their callers just
  // return.
  auto event_name = [&](std::string& out) -> bool {
    const Json* e = field("event");
    if (!e) {
      missing("event");
      return false;
    }
    if (!e->is_string() || !valid_event_name(e->get<std::string>())) {
      reject_text(invalid_arg(name, "event",
                              "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`."));
      return false;
    }
    out = e->get<std::string>();
    return true;
  };
  auto u32 = [&](const char* key, std::uint32_t& out) -> bool {
    const Json* v = field(key);
    if (!v) {
      missing(key);
      return false;
    }
    // Compared at 64 bits before narrowing: 4294967295 passes, while 4294967296, -1 and 1.5 are
    // refused and not wrapped or cut.
    if (!v->is_number_unsigned() || v->get<std::uint64_t>() > 0xffffffffu) {
      reject_text(invalid_arg(name, key, "expected an unsigned 32-bit integer"));
      return false;
    }
    out = static_cast<std::uint32_t>(v->get<std::uint64_t>());
    return true;
  };

  if (call.command == "plugin:event|listen") {
    std::string event;
    std::uint32_t handler = 0;
    if (!event_name(event) || !u32("handler", handler)) return;
    // The counter belongs to the shell, not the window. The page gets the id as its answer and
    // passes it back as `eventId` to unlisten.
    std::uint32_t id = next_listener_++;
    record.listeners[event].push_back({id, handler});
    resolver.resolve(JsonText(Json(id)));
  } else if (call.command == "plugin:event|unlisten") {
    std::string event;
    std::uint32_t id = 0;
    if (!event_name(event) || !u32("eventId", id)) return;
    if (auto it = record.listeners.find(event); it != record.listeners.end()) {
      // Searches the calling window's listeners only, so a page cannot remove another window's. An
      // unknown id is still answered as a success.
      std::erase_if(it->second, [id](const Listener& l) { return l.id == id; });
      if (it->second.empty()) record.listeners.erase(it);
    }
    resolver.resolve(JsonText());
  } else if (call.command == "plugin:event|emit" || call.command == "plugin:event|emit_to") {
    std::string event;
    if (!event_name(event)) return;
    if (is_core_event(event)) {
      log::warn(kShellTarget, "sayfanın çekirdek olayı yayını reddedildi", {{"event", event}, {"label", record.label}});
      reject_text(invalid_arg(name, "event", fmt::format("`{}` is an event of the application itself; a page cannot emit it", event)));
      return;
    }
    const Json* payload = field("payload");
    std::string text = payload ? JsonText(*payload).text : "null";
    std::optional<std::string> target;
    if (call.command == "plugin:event|emit_to") {
      const Json* t = field("target");
      // "main" and {"label":"main"} both name one window, and {"kind":"Any"} means all of them. A
      // label is looked at before the kind, so an object with both goes to that window only.
      if (t && t->is_string()) target = t->get<std::string>();
      else if (t && t->is_object() && t->contains("label") && (*t)["label"].is_string()) target = (*t)["label"].get<std::string>();
      else if (t && t->is_object() && t->value("kind", "") == "Any") target.reset();
      else {
        reject_text(invalid_arg(name, "target", "expected a window label"));
        return;
      }
    }
    // Goes to the pages' listeners only; native listeners are reached through `raise_native`,
    // which a page's emit does not call. The call succeeds even if nobody listens.
    post_to_main([this, target, event, text] { deliver(target, event, text); });
    resolver.resolve(JsonText());
  } else if (call.command == "plugin:window|close") {
    // Closes the calling window, as its close button would, once this call has been answered.
    resolver.resolve(JsonText());
    std::string label = record.label;
    // The record may be gone when the task runs, so the window is looked up again by label. The
    // generation tells it from a newer window opened under the same label, which must stay open.
    std::uint64_t generation = record.generation;
    post_to_main([this, label, generation] {
      WindowRecord* r = find(label);
      if (r && r->generation == generation) gtk_window_close(GTK_WINDOW(r->window));
    });
  } else {
    reject_text(fmt::format("Command {} not found", call.command));
  }
}

}  // namespace vorlo::shell::gtk::detail
