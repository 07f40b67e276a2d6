// The status icon: StatusNotifierItem with a dbusmenu menu, GtkStatusIcon as the fallback.

#include "shell/gtk/detail/tray.hpp"

#include <gtk/gtk.h>
#include <libdbusmenu-glib/dbusmenu-glib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

#include "log/log.hpp"
#include "shell/protocol.hpp"

// Puts an icon in the desktop's status area behind one TrayIcon interface, in two ways. SniItem
// exports a D-Bus object whose properties the host reads and whose menu a dbusmenu server offers;
// StatusIcon drives a GtkStatusIcon and a GtkMenu. Both turn clicks into on_event calls and chosen
// entries into on_menu calls with the entry's id. Each keeps the last menu applied, and set_menu
// compares ids with it to relabel or rebuild. An SniItem must be started before use, which
// create_status_notifier_item does.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

namespace vorlo::shell::gtk::detail {
namespace {

// GDBus checks calls against this description before the callbacks run, argument types included,
// so method_cb can unpack its arguments unchecked. A property added here also needs a branch in
// property_cb.
constexpr const char* kItemXml = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

// 32 x 32 RGBA to the item's ARGB32 in network byte order.
GVariant* pixmap_variant(const std::vector<unsigned char>& rgba) {
  GVariantBuilder list;
  g_variant_builder_init(&list, G_VARIANT_TYPE("a(iiay)"));
  // Pixels of any other size give an empty list, still of the right type; property_cb relies on
  // this for the tooltip, which has no picture.
  if (rgba.size() == 32 * 32 * 4) {
    std::vector<unsigned char> argb(rgba.size());
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
      // Alpha moves to the front and the colours shift by one: the bytes 10 20 30 255 become 255
      // 10 20 30. Writing bytes rather than 32-bit words keeps the order the same on any machine.
      argb[i] = rgba[i + 3];
      argb[i + 1] = rgba[i];
      argb[i + 2] = rgba[i + 1];
      argb[i + 3] = rgba[i + 2];
    }
    // The array is copied into the variant, so argb may go at the end of the block; the "@ay"
    // below then takes over the floating reference.
    GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1);
    g_variant_builder_add(&list, "(ii@ay)", 32, 32, bytes);
  }
  return g_variant_builder_end(&list);
}

// Declared ahead because SniItem::set_menu builds its tree with it, while the body needs
// MenuHandler, defined further down.
DbusmenuMenuitem* dbusmenu_root(const TrayMenu& menu, const std::function<void(const std::string&)>& on_menu);

// Whether `next` has the entries of `now`, in the same order, with other texts at most.
bool same_entries(const TrayMenu& now, const TrayMenu& next) {
  // The lengths must match too. Separators have an empty id and so match each other: open,
  // separator, quit equals the same three with new texts, but not open, quit.
  return std::equal(now.begin(), now.end(), next.begin(), next.end(),
                    [](const TrayMenuItem& a, const TrayMenuItem& b) { return a.id == b.id; });
}

class SniItem final : public TrayIcon {
 public:
  // Takes its own reference to the bus, given back last in the destructor, since unregistering
  // still needs the connection.
  SniItem(GDBusConnection* bus, TrayIconOptions options, std::vector<unsigned char> rgba)
      : bus_(G_DBUS_CONNECTION(g_object_ref(bus))), options_(std::move(options)), rgba_(std::move(rgba)) {}
  ~SniItem() override {
    // GDBus holds a bare pointer to this item, so the object must be unregistered before the item
    // goes. Zero means start() never got that far.
    if (registration_) g_dbus_connection_unregister_object(bus_, registration_);
    if (server_) g_object_unref(server_);
    if (root_) g_object_unref(root_);
    g_object_unref(bus_);
  }

  // The order matters: the object and its menu are exported before the watcher hears the name, so
  // a host that looks at once finds both. On failure the destructor unregisters the object and
  // drops the menu.
  Outcome<void> start() {
    GError* error = nullptr;
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kItemXml, &error);
    if (!info) return take(error);
    static const GDBusInterfaceVTable vtable = {&SniItem::method_cb, &SniItem::property_cb, nullptr, {}};
    registration_ = g_dbus_connection_register_object(bus_, kItemPath, info->interfaces[0], &vtable, this, nullptr, &error);
    // The registration holds its own reference to the interface description, so the parsed node
    // can be released here.
    g_dbus_node_info_unref(info);
    if (!registration_) return take(error);

    server_ = dbusmenu_server_new(kMenuPath);
    // root_ is still null here, so set_menu builds a tree instead of finding the menu equal to
    // itself and doing nothing.
    if (auto set = set_menu(options_.menu); !set.ok()) return set;

    // Shared by all items of the process, so that two never ask for the same name: in process 4242
    // the first ends in -4242-1, the next in -4242-2.
    static std::atomic<int> counter{0};
    name_ = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
    GVariant* owned = g_dbus_connection_call_sync(
        bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", name_.c_str(), 4u /* do not queue */), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000,
        nullptr, &error);
    if (!owned) return take(error);
    g_variant_unref(owned);
    // The watcher answers on its own time; the main thread does not wait for it.
    g_dbus_connection_call(bus_, kWatcherName, "/StatusNotifierWatcher", kWatcherName, "RegisterStatusNotifierItem",
                           g_variant_new("(s)", name_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
                           &SniItem::registered_cb, nullptr);
    // Success is reported before the watcher has answered; a refusal reaches only the log, through
    // registered_cb.
    return {};
  }

  // The same entries with other texts are relabelled in place: each keeps the id the host knows
  // it by, so a click the host sends before it reads the menu again still finds its entry (a new
  // root would give every entry a new id, and the click would be lost, Quit included). An
  // unchanged text sets nothing, so the host is told nothing.
  Outcome<void> set_menu(const TrayMenu& menu) override {
    if (root_ && same_entries(options_.menu, menu)) {
      // This list belongs to the root and must not be freed, unlike the one GTK hands out in
      // StatusIcon::set_menu. Its order is that of the menu, because dbusmenu_root appends one
      // child per entry.
      GList* child = dbusmenu_menuitem_get_children(root_);
      for (const auto& item : menu) {
        if (!child) break;
        auto* entry = DBUSMENU_MENUITEM(child->data);
        if (!item.id.empty()) {
          const std::string label = literal_label(item.text);
          const gchar* shown = dbusmenu_menuitem_property_get(entry, DBUSMENU_MENUITEM_PROP_LABEL);
          // Both sides are in the escaped form: for the text "a_b" the entry already holds "a__b".
          // Comparing the raw text would make each such label look changed.
          if (!shown || label != shown) dbusmenu_menuitem_property_set(entry, DBUSMENU_MENUITEM_PROP_LABEL, label.c_str());
        }
        child = child->next;
      }
      options_.menu = menu;
      return {};
    }
    DbusmenuMenuitem* root = dbusmenu_root(menu, options_.on_menu);
    dbusmenu_server_set_root(server_, root);
    // The server has its own reference to the new root by now, so the old one is released only
    // after it has been replaced.
    if (root_) g_object_unref(root_);
    root_ = root;
    options_.menu = menu;
    return {};
  }

 private:
  // Takes ownership of the error and frees it; the message is copied first.
  static Outcome<void> take(GError* error) {
    std::string text = error ? error->message : "unknown error";
    if (error) g_error_free(error);
    return fail(text);
  }

  // Gets no item as data: the answer may come after the item is gone, so nothing here may touch
  // one.
  static void registered_cb(GObject* source, GAsyncResult* result, gpointer) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (reply) {
      g_variant_unref(reply);
      return;
    }
    log::warn(kShellTarget, "durum simgesi izleyiciye kaydedilemedi", {{"error", error ? error->message : "unknown"}});
    if (error) g_error_free(error);
  }

  // The host reports a click as a single call, so a press and a release are made from it. The
  // rectangle is only the point the host gave, with no size.
  void raise_click(TrayIconEvent::Button button, int x, int y) {
    if (!options_.on_event) return;
    TrayIconEvent e;
    e.kind = TrayIconEvent::Kind::Click;
    e.button = button;
    e.rect = {x, y, 0, 0};
    e.released = false;
    options_.on_event(e);
    e.released = true;
    options_.on_event(e);
  }

  static void method_cb(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                        GVariant* params, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<SniItem*>(data);
    std::string_view m(method);
    if (m == "Activate" || m == "SecondaryActivate" || m == "ContextMenu") {
      gint32 x = 0, y = 0;
      g_variant_get(params, "(ii)", &x, &y);
      // Answered before the click is raised, so the host does not wait for whatever on_event does.
      g_dbus_method_invocation_return_value(invocation, nullptr);
      auto button = m == "Activate" ? TrayIconEvent::Button::Left
                    : m == "SecondaryActivate" ? TrayIconEvent::Button::Middle
                                               : TrayIconEvent::Button::Right;
      self->raise_click(button, x, y);
      return;
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);  // Scroll: nothing to do
  }

  // Values are read from the options at each request. GDBus needs either a value or a set error,
  // hence the error before the null at the end.
  static GVariant* property_cb(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name,
                               GError** error, gpointer data) {
    auto* self = static_cast<SniItem*>(data);
    std::string_view p(name);
    if (p == "Category") return g_variant_new_string("ApplicationStatus");
    if (p == "Id") return g_variant_new_string(self->options_.id.c_str());
    if (p == "Title") return g_variant_new_string(self->options_.tooltip.c_str());
    if (p == "Status") return g_variant_new_string("Active");
    if (p == "WindowId") return g_variant_new_int32(0);
    if (p == "IconName" || p == "OverlayIconName" || p == "AttentionIconName") return g_variant_new_string("");
    if (p == "IconPixmap") return pixmap_variant(self->rgba_);
    if (p == "ToolTip") {
      return g_variant_new("(s@a(iiay)ss)", "", pixmap_variant({}), self->options_.tooltip.c_str(), "");
    }
    if (p == "ItemIsMenu") return g_variant_new_boolean(self->options_.menu_on_left_click);
    if (p == "Menu") return g_variant_new_object_path(kMenuPath);
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", name);
    return nullptr;
  }

  GDBusConnection* bus_;
  TrayIconOptions options_;
  std::vector<unsigned char> rgba_;
  guint registration_ = 0;
  DbusmenuServer* server_ = nullptr;
  // Our own reference, beside the server's; null until the first set_menu, which is how that call
  // knows to build.
  DbusmenuMenuitem* root_ = nullptr;
  std::string name_;
};

// What one menu entry needs when chosen, used by both kinds of icon. It holds copies of the
// callback and the id, so it does not point into the options or the menu it was made from.
struct MenuHandler {
  std::function<void(const std::string&)> on_menu;
  std::string id;
};

// GLib calls this when the signal connection goes away, so each handler lives as long as its
// entry's connection.
void free_handler(gpointer data, GClosure*) { delete static_cast<MenuHandler*>(data); }

void dbusmenu_activated_cb(DbusmenuMenuitem*, guint, gpointer data) {
  auto* h = static_cast<MenuHandler*>(data);
  if (h->on_menu) h->on_menu(h->id);
}

// The caller owns the returned root. An entry with an empty id becomes a separator, with no label
// and no handler.
DbusmenuMenuitem* dbusmenu_root(const TrayMenu& menu, const std::function<void(const std::string&)>& on_menu) {
  DbusmenuMenuitem* root = dbusmenu_menuitem_new();
  for (const auto& item : menu) {
    DbusmenuMenuitem* child = dbusmenu_menuitem_new();
    if (item.id.empty()) {
      dbusmenu_menuitem_property_set(child, DBUSMENU_MENUITEM_PROP_TYPE, DBUSMENU_CLIENT_TYPES_SEPARATOR);
    } else {
      // dbusmenu reads an underscore as a mnemonic mark, so the text is escaped first.
      dbusmenu_menuitem_property_set(child, DBUSMENU_MENUITEM_PROP_LABEL, literal_label(item.text).c_str());
      dbusmenu_menuitem_property_set_bool(child, DBUSMENU_MENUITEM_PROP_ENABLED, TRUE);
      g_signal_connect_data(child, DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED, G_CALLBACK(dbusmenu_activated_cb),
                            new MenuHandler{on_menu, item.id}, &free_handler, GConnectFlags(0));
    }
    dbusmenu_menuitem_child_append(root, child);
    // The root took its own reference on append; without this release each entry would outlive its
    // menu.
    g_object_unref(child);
  }
  return root;
}

// The GtkStatusIcon stand-in.
class StatusIcon final : public TrayIcon {
 public:
  StatusIcon(TrayIconOptions options, std::vector<unsigned char> rgba) : options_(std::move(options)), rgba_(std::move(rgba)) {
    if (rgba_.size() == 32 * 32 * 4) {
      // The pixbuf does not copy the pixels: it points into rgba_, which must stay unchanged while
      // the icon lives. That is why the member is used, not the moved-from parameter. A row is 32
      // * 4 = 128 bytes.
      GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(rgba_.data(), GDK_COLORSPACE_RGB, TRUE, 8, 32, 32, 32 * 4, nullptr, nullptr);
      icon_ = gtk_status_icon_new_from_pixbuf(pixbuf);
      g_object_unref(pixbuf);
    } else {
      icon_ = gtk_status_icon_new();
    }
    gtk_status_icon_set_tooltip_text(icon_, options_.tooltip.c_str());
    gtk_status_icon_set_title(icon_, options_.tooltip.c_str());
    gtk_status_icon_set_name(icon_, options_.id.c_str());
    g_signal_connect(icon_, "button-press-event", G_CALLBACK(&StatusIcon::button_cb), this);
    g_signal_connect(icon_, "button-release-event", G_CALLBACK(&StatusIcon::button_cb), this);
    g_signal_connect(icon_, "popup-menu", G_CALLBACK(&StatusIcon::popup_cb), this);
    (void)set_menu(options_.menu);
  }
  ~StatusIcon() override {
    drop_menu();
    // Released in the destructor's body, before the members are destroyed, as the icon's pixbuf
    // may still point into rgba_.
    g_object_unref(icon_);
  }

  // As the item's menu: the same entries are relabelled in place (an open menu stays open and
  // its click still lands).
  Outcome<void> set_menu(const TrayMenu& menu) override {
    if (menu_ && same_entries(options_.menu, menu)) {
      // GTK returns a new list here, so it is freed below; the widgets in it still belong to the
      // menu.
      GList* widgets = gtk_container_get_children(GTK_CONTAINER(menu_));
      GList* w = widgets;
      for (const auto& item : menu) {
        if (!w) break;
        if (!item.id.empty()) {
          // Entries are made with plain labels, where an underscore is an ordinary character, so
          // the raw text is compared and set without literal_label.
          const gchar* shown = gtk_menu_item_get_label(GTK_MENU_ITEM(w->data));
          if (!shown || item.text != shown) gtk_menu_item_set_label(GTK_MENU_ITEM(w->data), item.text.c_str());
        }
        w = w->next;
      }
      g_list_free(widgets);
      options_.menu = menu;
      return {};
    }
    GtkWidget* m = gtk_menu_new();
    for (const auto& item : menu) {
      GtkWidget* w;
      if (item.id.empty()) {
        w = gtk_separator_menu_item_new();
      } else {
        w = gtk_menu_item_new_with_label(item.text.c_str());
        g_signal_connect_data(w, "activate", G_CALLBACK(&StatusIcon::item_cb), new MenuHandler{options_.on_menu, item.id},
                              &free_handler, GConnectFlags(0));
      }
      gtk_menu_shell_append(GTK_MENU_SHELL(m), w);
    }
    gtk_widget_show_all(m);
    // The old menu goes only once the new one is complete; dropping it also frees its entries'
    // handlers.
    drop_menu();
    // Keeps a reference of our own, which drop_menu gives back after destroying the widget.
    menu_ = GTK_WIDGET(g_object_ref_sink(m));
    options_.menu = menu;
    return {};
  }

 private:
  void drop_menu() {
    if (!menu_) return;
    gtk_widget_destroy(menu_);
    g_object_unref(menu_);
    // Null marks that there is no menu, so a second call does nothing.
    menu_ = nullptr;
  }
  static void item_cb(GtkMenuItem*, gpointer data) {
    auto* h = static_cast<MenuHandler*>(data);
    if (h->on_menu) h->on_menu(h->id);
  }
  TrayRect rect() const {
    GdkRectangle area{};
    TrayRect r;
    // Where the position is unknown, the rectangle keeps its default value.
    if (gtk_status_icon_get_geometry(icon_, nullptr, &area, nullptr)) r = {area.x, area.y, area.width, area.height};
    return r;
  }
  static gboolean button_cb(GtkStatusIcon*, GdkEventButton* event, gpointer data) {
    auto* self = static_cast<StatusIcon*>(data);
    if (!self->options_.on_event) return FALSE;
    TrayIconEvent e;
    // GDK sends the plain presses and releases of a double click as well, so on_event sees Click
    // events around the DoubleClick one.
    e.kind = event->type == GDK_2BUTTON_PRESS ? TrayIconEvent::Kind::DoubleClick : TrayIconEvent::Kind::Click;
    // Buttons other than 1 and 3, extra ones included, count as the middle button.
    e.button = event->button == 1 ? TrayIconEvent::Button::Left
               : event->button == 3 ? TrayIconEvent::Button::Right
                                    : TrayIconEvent::Button::Middle;
    e.released = event->type == GDK_BUTTON_RELEASE;
    e.rect = self->rect();
    // A triple click's extra event is dropped; its ordinary press and release have their own
    // events.
    if (event->type == GDK_3BUTTON_PRESS) return FALSE;
    self->options_.on_event(e);
    // FALSE lets GTK go on with the event, so a right click can still lead to popup_cb.
    return FALSE;
  }
  static void popup_cb(GtkStatusIcon*, guint, guint, gpointer data) {
    auto* self = static_cast<StatusIcon*>(data);
    if (self->menu_) gtk_menu_popup_at_pointer(GTK_MENU(self->menu_), nullptr);
  }

  TrayIconOptions options_;
  std::vector<unsigned char> rgba_;
  GtkStatusIcon* icon_ = nullptr;
  GtkWidget* menu_ = nullptr;
};

}  // namespace

// Doubles each underscore so that a label shows it instead of taking it as a mnemonic mark:
// "save_as" becomes "save__as".
std::string literal_label(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    out.push_back(c);
    if (c == '_') out.push_back('_');
  }
  return out;
}

// Blocks the caller for up to 2 seconds. False covers a missing bus, a failed or late answer and a
// name without an owner alike.
bool bus_name_has_owner(GDBusConnection* bus, const char* name) {
  if (!bus) return false;
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", name),
                                                G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
  if (!reply) return false;
  gboolean owned = FALSE;
  g_variant_get(reply, "(b)", &owned);
  g_variant_unref(reply);
  return owned == TRUE;
}

bool status_notifier_watcher_present(GDBusConnection* bus) { return bus_name_has_owner(bus, kWatcherName); }

Outcome<std::shared_ptr<TrayIcon>> create_status_notifier_item(GDBusConnection* bus, const TrayIconOptions& options,
                                                               std::vector<unsigned char> rgba) {
  auto item = std::make_shared<SniItem>(bus, options, std::move(rgba));
  // On failure the only reference to the item is dropped here, so its destructor clears up after
  // the partial start.
  if (auto started = item->start(); !started.ok()) return fail(started.error());
  return std::shared_ptr<TrayIcon>(item);
}

Outcome<std::shared_ptr<TrayIcon>> create_status_icon(const TrayIconOptions& options, std::vector<unsigned char> rgba) {
  return std::shared_ptr<TrayIcon>(std::make_shared<StatusIcon>(options, std::move(rgba)));
}

}  // namespace vorlo::shell::gtk::detail

G_GNUC_END_IGNORE_DEPRECATIONS
