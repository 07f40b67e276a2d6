// A StatusNotifierWatcher for end-to-end runs: owns the watcher's name on the session bus and
// writes the bus address and each registered item's service into FILE, one per line, so that a
// test can call the item (e.g. its Activate method with gdbus).
//   fake-sni-watcher FILE

#include <gio/gio.h>

#include <cstdio>
#include <string>

namespace {

// GDBus checks incoming calls against this description before the callbacks run, so the types here
// must match what method_cb unpacks and property_cb returns.
constexpr const char* kXml = R"xml(<node><interface name="org.kde.StatusNotifierWatcher">
  <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
  <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
  <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
  <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
  <property name="ProtocolVersion" type="i" access="read"/>
</interface></node>)xml";

// Set in main before the object is registered, so method_cb finds it filled in.
std::string g_file;
std::string g_items_line;

// Host registrations are acknowledged but leave no trace in the file.
void method_cb(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* method, GVariant* params,
               GDBusMethodInvocation* invocation, gpointer) {
  if (std::string(method) == "RegisterStatusNotifierItem") {
    const char* service = nullptr;
    // "&s" borrows the string from `params`, so it is not freed here. With sender ":1.42", the
    // argument "/Item" writes ":1.42", while "org.example.Item" is written as it stands.
    g_variant_get(params, "(&s)", &service);
    // A path alone names an item on the sender's own connection.
    std::string name = service[0] == '/' ? std::string(sender) : std::string(service);
    // Appending keeps the address line and earlier items, and closing at once makes the new line
    // visible to a waiting test.
    if (FILE* f = std::fopen(g_file.c_str(), "a")) {
      std::fprintf(f, "%s\n", name.c_str());
      std::fclose(f);
    }
  }
  // Both methods need this empty reply, or the caller would wait until its call times out.
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

// Registered items are not listed here; the file is their only record. The last return serves
// ProtocolVersion, the one property left.
GVariant* property_cb(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GError**, gpointer) {
  std::string p(name);
  if (p == "RegisteredStatusNotifierItems") return g_variant_new_strv(nullptr, 0);
  if (p == "IsStatusNotifierHostRegistered") return g_variant_new_boolean(TRUE);
  return g_variant_new_int32(0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fake-sni-watcher FILE\n");
    return 2;
  }
  g_file = argv[1];
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    std::fprintf(stderr, "fake-sni-watcher: %s\n", error->message);
    return 1;
  }
  GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kXml, nullptr);
  static const GDBusInterfaceVTable vtable = {&method_cb, &property_cb, nullptr, {}};
  // Registered before the name is requested, so a client that reacts to the name's appearance
  // already finds the object.
  g_dbus_connection_register_object(bus, "/StatusNotifierWatcher", info->interfaces[0], &vtable, nullptr, nullptr, nullptr);
  GVariant* r = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                            "RequestName", g_variant_new("(su)", "org.kde.StatusNotifierWatcher", 4u),
                                            G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
  if (!r) {
    std::fprintf(stderr, "fake-sni-watcher: %s\n", error->message);
    return 1;
  }
  g_variant_unref(r);
  const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
  // "w" drops what an earlier run left. No item line is lost, because method_cb is dispatched only
  // by the main loop started below. Without an address the first line is empty, so items still
  // start on the second.
  if (FILE* f = std::fopen(g_file.c_str(), "w")) {
    std::fprintf(f, "%s\n", address ? address : "");
    std::fclose(f);
  }
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  // Nothing quits this loop: the process serves until a signal ends it or the bus connection
  // closes, on which GIO ends it by default.
  g_main_loop_run(loop);
  return 0;
}
