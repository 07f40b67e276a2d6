// The status icon against a small StatusNotifierWatcher on the private session bus of
// dbus-run-session: registration, properties, the exported menu and Activate toggling the popover.

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>
#include <utility>

#include "fake_shell.hpp"
#include "shell/gtk/detail/tray.hpp"
#include "tray/tray.hpp"

namespace vorlo::shell::gtk::detail {
namespace {

// Runs the real status notifier item against a fake watcher on a session bus, following it from
// registration through its properties and menu to the click that quits. FakeWatcher has a bus
// connection of its own, so the two sides talk as separate peers although their handlers run on
// the test's one thread. Handlers run only while the default main context is iterated, which is
// why calls are asynchronous and waits go through spin_until. SniShell pairs the real item with
// fake windows, so a click sent over the bus shows up as window operations and events. The steps
// of the main test build on each other, and the entry ids read first are used to the end.
constexpr const char* kWatcherXml = R"(<node><interface name="org.kde.StatusNotifierWatcher">
  <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
</interface></node>)";

// Iterates the default main context until `done` holds or two seconds pass.
bool spin_until(const std::function<bool()>& done) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // The condition is tested before the loop runs, so one that already holds returns at once
  // without dispatching anything.
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    // FALSE makes the iteration non-blocking. A blocking one could sleep past the deadline when no
    // event comes.
    g_main_context_iteration(nullptr, FALSE);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Plays the desktop's side: it owns the watcher's name, takes the registration, then calls the
// item under the name it registered. call, property, layout and watch_menu all address `service`,
// so wait for it to be filled before using them.
class FakeWatcher {
 public:
  FakeWatcher() {
    GError* error = nullptr;
    char* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    // A connection of its own, not the shared one g_bus_get_sync hands out, which the item uses.
    // That gives the watcher a separate identity on the bus.
    conn_ = g_dbus_connection_new_for_address_sync(
        address, GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    g_free(address);
    if (!conn_) throw std::runtime_error(error ? error->message : "no session bus");
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kWatcherXml, nullptr);
    static const GDBusInterfaceVTable vtable = {&FakeWatcher::method_cb, nullptr, nullptr, {}};
    // The object is registered before the name is requested, so whoever sees the name appear finds
    // the object already answering.
    g_dbus_connection_register_object(conn_, "/StatusNotifierWatcher", info->interfaces[0], &vtable, this, nullptr, nullptr);
    g_dbus_node_info_unref(info);
    GVariant* r = g_dbus_connection_call_sync(conn_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                              "RequestName", g_variant_new("(su)", kWatcherName, 4u), nullptr,
                                              G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (r) g_variant_unref(r);
  }
  ~FakeWatcher() { g_object_unref(conn_); }

  // Calls the item from the watcher's side and waits for the answer while the loop runs.
  GVariant* call(const std::string& path, const char* iface, const char* method, GVariant* args) {
    struct Pending {
      GVariant* reply = nullptr;
      bool done = false;
    } pending;
    // A synchronous call would block the thread whose main context has to serve the item's answer,
    // and would end in the timeout.
    g_dbus_connection_call(
        conn_, service.c_str(), path.c_str(), iface, method, args, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
        [](GObject* source, GAsyncResult* res, gpointer data) {
          auto* p = static_cast<Pending*>(data);
          // Errors are dropped: a failed call shows only as a null reply. Otherwise the caller
          // owns the reply and must unref it.
          p->reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), res, nullptr);
          p->done = true;
        },
        &pending);
    spin_until([&] { return pending.done; });
    return pending.reply;
  }
  // Returns the value without its variant wrapper, owned by the caller, or null when the call
  // failed.
  GVariant* property(const char* name) {
    GVariant* r = call(kItemPath, "org.freedesktop.DBus.Properties", "Get",
                       g_variant_new("(ss)", "org.kde.StatusNotifierItem", name));
    if (!r) return nullptr;
    GVariant* v = nullptr;
    g_variant_get(r, "(v)", &v);
    g_variant_unref(r);
    return v;
  }
  // A string stays empty when the item does not send that property, so an ordinary entry may have
  // no type and a separator no label.
  struct Entry {
    int id;
    std::string type;
    std::string label;
  };
  // The menu's top-level entries; empty while it is not exported yet.
  std::vector<Entry> layout() {
    // Asks from the root entry 0, with -1 for unlimited depth and an empty name list for all
    // properties.
    GVariant* r = call(kMenuPath, "com.canonical.dbusmenu", "GetLayout", g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
    std::vector<Entry> out;
    if (!r) return out;
    guint revision = 0;
    GVariant* root = nullptr;
    g_variant_get(r, "(u@(ia{sv}av))", &revision, &root);
    // A layout node is id, properties, children, so index 2 holds the child entries, each boxed in
    // a variant of its own.
    GVariant* children = g_variant_get_child_value(root, 2);
    for (gsize i = 0; i < g_variant_n_children(children); ++i) {
      GVariant* boxed = g_variant_get_child_value(children, i);
      GVariant* child = g_variant_get_variant(boxed);
      Entry e{};
      GVariant* props = nullptr;
      g_variant_get_child(child, 0, "i", &e.id);
      props = g_variant_get_child_value(child, 1);
      // "&s" borrows the string from props, so it is copied into the entry before props is
      // released.
      const char* s = nullptr;
      if (g_variant_lookup(props, "type", "&s", &s)) e.type = s;
      if (g_variant_lookup(props, "label", "&s", &s)) e.label = s;
      out.push_back(e);
      g_variant_unref(props);
      g_variant_unref(child);
      g_variant_unref(boxed);
    }
    g_variant_unref(children);
    g_variant_unref(root);
    g_variant_unref(r);
    return out;
  }

  // The menu's signals to the watcher since the last call: "LayoutUpdated", and
  // "ItemsPropertiesUpdated id=label ..." with the labels it carries.
  std::vector<std::string> take_menu_signals() {
    // Dispatches what is ready without waiting for more. A signal still on its way turns up in a
    // later call, so a test that needs a certain signal has to call this repeatedly.
    for (int i = 0; i < 50; ++i) g_main_context_iteration(nullptr, FALSE);
    return std::exchange(menu_signals_, {});
  }
  void watch_menu() {
    // The null signal name subscribes to every signal of the menu interface. Signals sent before
    // this call are not recorded.
    g_dbus_connection_signal_subscribe(conn_, service.c_str(), "com.canonical.dbusmenu", nullptr, kMenuPath, nullptr,
                                       G_DBUS_SIGNAL_FLAGS_NONE, &FakeWatcher::menu_signal_cb, this, nullptr);
  }

  std::string service;  // as registered by the item

 private:
  static void method_cb(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* params,
                        GDBusMethodInvocation* invocation, gpointer data) {
    const char* s = nullptr;
    g_variant_get(params, "(&s)", &s);
    // The method name need not be checked, since the interface declares only this one. Assigning
    // copies the string, which is borrowed from params.
    static_cast<FakeWatcher*>(data)->service = s;
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }
  static void menu_signal_cb(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name,
                             GVariant* params, gpointer data) {
    // Becomes, for example, "ItemsPropertiesUpdated 1=Open 4=Lock" when two labels change. Any
    // other signal is recorded by its name alone.
    std::string text = name;
    if (text == "ItemsPropertiesUpdated") {
      GVariant* updated = g_variant_get_child_value(params, 0);
      for (gsize i = 0; i < g_variant_n_children(updated); ++i) {
        gint32 id = 0;
        GVariant* props = nullptr;
        g_variant_get_child(updated, i, "(i@a{sv})", &id, &props);
        const char* label = nullptr;
        // An entry updated without a label adds nothing to the text.
        if (g_variant_lookup(props, "label", "&s", &label)) text += " " + std::to_string(id) + "=" + label;
        g_variant_unref(props);
      }
      g_variant_unref(updated);
    }
    static_cast<FakeWatcher*>(data)->menu_signals_.push_back(text);
  }
  GDBusConnection* conn_ = nullptr;
  std::vector<std::string> menu_signals_;
};

// The core's tray on the real status notifier item.
class SniShell : public testing::FakeShell {
 public:
  explicit SniShell(GDBusConnection* bus) : bus_(bus) {}
  Outcome<std::shared_ptr<TrayIcon>> create_tray_icon(const TrayIconOptions& options) override {
    // One 32 by 32 image at four bytes a pixel, 4096 bytes in all, which is why the test expects
    // exactly one pixmap.
    return create_status_notifier_item(bus_, options, std::vector<unsigned char>(32 * 32 * 4, 0x7f));
  }

 private:
  GDBusConnection* bus_;
};

TEST(StatusNotifierItem, RegistersExportsTheMenuAndActivateTogglesThePopover) {
  FakeWatcher watcher;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  ASSERT_TRUE(bus);
  // Holds only because the watcher above has already claimed its name.
  ASSERT_TRUE(status_notifier_watcher_present(bus));

  SniShell shell(bus);
  shell.state().manage(std::make_shared<tray::TrayState>());
  auto main = shell.add_window("main");
  ASSERT_TRUE(tray::build_tray(shell, tray::TrayLabels{}).ok());
  // The registration arrives as a method call, so it is seen only once the main context has run.
  ASSERT_TRUE(spin_until([&] { return !watcher.service.empty(); }));
  // rfind with position 0 can match only at the start, which makes this a prefix test.
  EXPECT_EQ(watcher.service.rfind("org.kde.StatusNotifierItem-", 0), 0u);

  GVariant* tooltip = watcher.property("ToolTip");
  ASSERT_TRUE(tooltip);
  const char* title = nullptr;
  // The title is the third field of the tooltip. It is borrowed, so the tooltip is released only
  // after the comparison.
  g_variant_get_child(tooltip, 2, "&s", &title);
  EXPECT_STREQ(title, "Vorlo Wallet");
  g_variant_unref(tooltip);
  GVariant* menu = watcher.property("Menu");
  EXPECT_STREQ(g_variant_get_string(menu, nullptr), "/MenuBar");
  g_variant_unref(menu);
  GVariant* is_menu = watcher.property("ItemIsMenu");
  EXPECT_FALSE(g_variant_get_boolean(is_menu));
  g_variant_unref(is_menu);
  GVariant* pixmap = watcher.property("IconPixmap");
  ASSERT_EQ(g_variant_n_children(pixmap), 1u);
  g_variant_unref(pixmap);

  std::vector<FakeWatcher::Entry> entries;
  // Each round reads the layout again and keeps it in `entries`, so the successful one stays for
  // the checks below. Six is four labelled entries and two separators.
  ASSERT_TRUE(spin_until([&] { return (entries = watcher.layout()).size() == 6; }));
  std::vector<std::string> shown;
  for (const auto& e : entries) shown.push_back(e.type == "separator" ? "-" : e.label);
  EXPECT_EQ(shown, (std::vector<std::string>{"Vorlo Wallet", "Receive", "-", "Lock", "-", "Quit"}));

  // A menu click reaches the core: "receive" shows the main window and navigates.
  GVariant* r = watcher.call(kMenuPath, "com.canonical.dbusmenu", "Event",
                             g_variant_new("(isvu)", entries[1].id, "clicked", g_variant_new_int32(0), 0u));
  if (r) g_variant_unref(r);
  ASSERT_TRUE(spin_until([&] { return !shell.events_named("tray:navigate").empty(); }));
  // The full list also shows that building the tray and reading the menu had not touched the
  // window.
  EXPECT_EQ(main->operations(), (std::vector<std::string>{"unminimize", "show", "set_focus"}));

  // New labels relabel the entries in place: the same ids, no new layout, only the changed
  // labels sent; underscores stay literal. The same labels again send nothing.
  watcher.watch_menu();
  (void)watcher.take_menu_signals();
  // "Receive" is the same as before on purpose, so that the update can be checked for leaving it
  // out.
  tray::TrayLabels labels{"Cüzdan_Aç", "Receive", "Kilitle", "Çık"};
  ASSERT_TRUE(tray::build_tray(shell, labels).ok());
  std::vector<FakeWatcher::Entry> relabelled;
  // A single underscore marks an access key in dbusmenu labels, so a literal one travels doubled.
  ASSERT_TRUE(spin_until([&] { relabelled = watcher.layout(); return !relabelled.empty() && relabelled[0].label == "Cüzdan__Aç"; }));
  ASSERT_EQ(relabelled.size(), entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) EXPECT_EQ(relabelled[i].id, entries[i].id) << i;
  EXPECT_EQ(relabelled[1].label, "Receive");
  EXPECT_EQ(relabelled[5].label, "Çık");
  // The leading space anchors the id: " 1=" cannot match inside " 11=".
  const auto label_of = [&](int i, const char* label) { return " " + std::to_string(entries[i].id) + "=" + label; };
  std::string updated;
  // The changes may come in several signals, so they are gathered in one string until the last
  // changed label, that of Quit, has arrived. Only then do the checks for what was not sent mean
  // anything.
  ASSERT_TRUE(spin_until([&] {
    for (const auto& signal : watcher.take_menu_signals()) updated += "|" + signal;
    return updated.find(label_of(5, "Çık")) != std::string::npos;
  }));
  EXPECT_EQ(updated.find("LayoutUpdated"), std::string::npos) << updated;
  EXPECT_NE(updated.find(label_of(0, "Cüzdan__Aç")), std::string::npos) << updated;
  EXPECT_NE(updated.find(label_of(3, "Kilitle")), std::string::npos) << updated;
  EXPECT_EQ(updated.find(label_of(1, "Receive")), std::string::npos) << updated;
  ASSERT_TRUE(tray::build_tray(shell, labels).ok());
  EXPECT_EQ(watcher.take_menu_signals(), std::vector<std::string>{});

  // Activate is the released left click: it opens the popover, placed at the point, and closes it.
  r = watcher.call(kItemPath, "org.kde.StatusNotifierItem", "Activate", g_variant_new("(ii)", 900, 30));
  if (r) g_variant_unref(r);
  // The popover's window may not exist yet, so the pointer is tested before its visibility.
  ASSERT_TRUE(spin_until([&] { auto w = shell.fake_window("tray"); return w && w->is_visible().value(); }));
  // x is 740, which is 160 left of the click, while y stays at 30.
  EXPECT_EQ(shell.fake_window("tray")->position(), (std::pair<int, int>{900 - 160, 30}));
  r = watcher.call(kItemPath, "org.kde.StatusNotifierItem", "Activate", g_variant_new("(ii)", 900, 30));
  if (r) g_variant_unref(r);
  // Closing hides the window but leaves it known to the shell, so it is used here without a null
  // check.
  ASSERT_TRUE(spin_until([&] { return !shell.fake_window("tray")->is_visible().value(); }));
  // The context menu is the host's: no popover.
  r = watcher.call(kItemPath, "org.kde.StatusNotifierItem", "ContextMenu", g_variant_new("(ii)", 900, 30));
  if (r) g_variant_unref(r);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(shell.fake_window("tray")->is_visible().value());

  // A click on an id read before the relabel still lands: Quit ends the application.
  r = watcher.call(kMenuPath, "com.canonical.dbusmenu", "Event",
                   g_variant_new("(isvu)", entries[5].id, "clicked", g_variant_new_int32(0), 0u));
  if (r) g_variant_unref(r);
  // The exit code is empty until the application is told to end, which keeps "not yet" apart from
  // an exit with 0.
  ASSERT_TRUE(spin_until([&] { return shell.exit_code().has_value(); }));
  EXPECT_EQ(shell.exit_code(), 0);

  g_object_unref(bus);
}

TEST(StatusNotifierItem, LiteralLabels) {
  // Each underscore is doubled by itself: one becomes two, and the pair becomes four.
  EXPECT_EQ(literal_label("a_b__c"), "a__b____c");
  EXPECT_EQ(literal_label(""), "");
}

}  // namespace
}  // namespace vorlo::shell::gtk::detail
