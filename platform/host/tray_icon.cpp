/*
 * Puts an icon on the session bus as a StatusNotifierItem and hands clicks on it back to the
 * program. The setup decodes the picture, exports the item object and its menu, then asks for a
 * bus name; the rest runs from GLib callbacks on the main loop. Once the name is acquired a watch
 * for the tray's watcher begins, and a watcher that appears is sent the name to register. The
 * callbacks share one State through a raw pointer, so its destructor has to end them before the
 * fields go. A bus step that fails is logged and leaves an icon that shows nowhere.
 */
#include "platform/host/tray_icon.hpp"

#include "platform/host/host_log.hpp"
#include "platform/host/tray_pixmap.hpp"
#include "platform/sys/log.hpp"

#include <fmt/format.h>
#include <gio/gio.h>
#include <libdbusmenu-glib/menuitem.h>
#include <libdbusmenu-glib/server.h>
#include <unistd.h>

#include <utility>

namespace lumo::host {

namespace {

constexpr const char* item_path = "/StatusNotifierItem";
// Used in two places that must agree: the Menu property tells the tray this path, and build_menu
// exports the menu server on it.
constexpr const char* menu_path = "/MenuBar";
constexpr const char* watcher_name = "org.kde.StatusNotifierWatcher";
constexpr const char* watcher_path = "/StatusNotifierWatcher";

// GDBus checks incoming calls and property reads against this description before item_vtable sees
// them, so a new property or method has to be added here as well as in State::property or
// on_method_call. The properties are read-only, which is why the vtable has no setter.
constexpr const char* item_xml = R"xml(
<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

// Ties a menu item to the id the program knows it by. The item pointer is borrowed: menu_root
// holds the reference, so an entry must not be used once the root is released.
struct MenuEntry {
    DbusmenuMenuitem* item = nullptr;
    gulong handler = 0;
    std::string id;
};

} // namespace

// Passed as user data to the bus and menu callbacks, so it must keep its address while they are
// connected. A zero id or null pointer means that create stopped before that step, and the
// destructor skips it.
struct TrayIcon::State {
    TrayConfig config;
    TrayPixmap pixmap;
    std::string bus_name;
    // Set by a successful reply from the watcher; cleared when a watcher appears or vanishes and
    // when the bus name is lost.
    bool registered = false;
    // Not cleared again, so a tray that comes and goes does not repeat the warning.
    bool warned_no_watcher = false;

    GDBusConnection* bus = nullptr;
    GDBusNodeInfo* introspection = nullptr;
    guint object_id = 0;
    guint own_id = 0;
    guint watch_id = 0;
    GCancellable* cancellable = nullptr;
    DbusmenuServer* menu_server = nullptr;
    DbusmenuMenuitem* menu_root = nullptr;
    std::vector<MenuEntry> entries;

    // Cancels the pending registration first, then ends the watch and gives up the name, so that
    // their callbacks do not reach a freed State. The object is unregistered while bus is still
    // held, and the item handlers are disconnected while menu_root still keeps the items alive.
    ~State() {
        if (cancellable != nullptr) {
            g_cancellable_cancel(cancellable);
            g_object_unref(cancellable);
        }
        if (watch_id != 0) g_bus_unwatch_name(watch_id);
        if (own_id != 0) g_bus_unown_name(own_id);
        if (object_id != 0) g_dbus_connection_unregister_object(bus, object_id);
        for (auto& entry : entries) {
            if (entry.handler != 0) g_signal_handler_disconnect(entry.item, entry.handler);
        }
        if (menu_server != nullptr) g_object_unref(menu_server);
        if (menu_root != nullptr) g_object_unref(menu_root);
        if (introspection != nullptr) g_dbus_node_info_unref(introspection);
        if (bus != nullptr) g_object_unref(bus);
    }

    // Builds a list with one picture in it. The @ in the format takes a ready-made value, here a
    // byte array copied from the pixels; a 32 by 32 icon carries 32 * 32 * 4 = 4096 bytes.
    GVariant* pixmaps() const {
        GVariantBuilder builder;
        g_variant_builder_init(&builder, G_VARIANT_TYPE("a(iiay)"));
        g_variant_builder_add_value(
            &builder, g_variant_new("(ii@ay)", pixmap.width, pixmap.height,
                                    g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, pixmap.argb.data(),
                                                              pixmap.argb.size(), 1)));
        return g_variant_builder_end(&builder);
    }

    // Returns a new floating value for each read, which GDBus takes over. Its type has to match
    // the one declared in item_xml.
    GVariant* property(const char* name) const {
        const std::string_view n = name;
        if (n == "Category") return g_variant_new_string("ApplicationStatus");
        if (n == "Id") return g_variant_new_string(config.id.c_str());
        if (n == "Title") return g_variant_new_string(config.tooltip.c_str());
        if (n == "Status") return g_variant_new_string("Active");
        if (n == "WindowId") return g_variant_new_int32(0);
        if (n == "IconPixmap") return pixmaps();
        if (n == "OverlayIconPixmap" || n == "AttentionIconPixmap") return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0);
        // The four parts are icon name, pictures, title and text; only the title is filled.
        if (n == "ToolTip") {
            return g_variant_new("(s@a(iiay)ss)", "", g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0),
                                 config.tooltip.c_str(), "");
        }
        // The item's left click is ours (Activate); only the right click opens the menu.
        if (n == "ItemIsMenu") return g_variant_new_boolean(FALSE);
        if (n == "Menu") return g_variant_new_object_path(menu_path);
        // IconThemePath, IconName, OverlayIconName, AttentionIconName, AttentionMovieName.
        return g_variant_new_string("");
    }
};

namespace {

using State = TrayIcon::State;

void on_method_call(GDBusConnection*, const char*, const char*, const char*, const char* method, GVariant*,
                    GDBusMethodInvocation* invocation, gpointer data) {
    auto* state = static_cast<State*>(data);
    // Answer first: the handler may hold the main loop a while, and the tray should not time out.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    if (std::string_view(method) == "Activate" && state->config.on_activate) state->config.on_activate();
}

GVariant* on_get_property(GDBusConnection*, const char*, const char*, const char*, const char* name, GError**,
                          gpointer data) {
    return static_cast<State*>(data)->property(name);
}

const GDBusInterfaceVTable item_vtable{on_method_call, on_get_property, nullptr, {}};

void on_registered(GObject* source, GAsyncResult* result, gpointer data) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (reply != nullptr) g_variant_unref(reply);
    // The destructor cancels this call, and the result can then arrive after the State is freed.
    // This test therefore has to come before data is touched.
    if (error != nullptr && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
        g_error_free(error);
        return;  // the icon is gone
    }
    auto* state = static_cast<State*>(data);
    if (error != nullptr) {
        log::warn(log_target, "托盘注册失败: {}", error->message);
        g_error_free(error);
        return;
    }
    state->registered = true;
}

// Runs when the watch finds a watcher already there, and again when one comes back. The old
// registration died with the old watcher, so the flag stays false until on_registered sees the new
// reply.
void on_watcher_appeared(GDBusConnection* bus, const char*, const char*, gpointer data) {
    auto* state = static_cast<State*>(data);
    state->registered = false;
    g_dbus_connection_call(bus, watcher_name, watcher_path, watcher_name, "RegisterStatusNotifierItem",
                           g_variant_new("(s)", state->bus_name.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
                           state->cancellable, on_registered, state);
}

// GLib also calls this just after the watch starts if nobody owns the watcher's name, so a desktop
// without a tray ends up here and not in a failed call.
void on_watcher_vanished(GDBusConnection*, const char*, gpointer data) {
    auto* state = static_cast<State*>(data);
    state->registered = false;
    if (state->warned_no_watcher) return;
    state->warned_no_watcher = true;
    log::warn(log_target, "托盘不可用: 没有 StatusNotifierWatcher, 等它出现后再注册");
}

void on_name_acquired(GDBusConnection* bus, const char*, gpointer data) {
    auto* state = static_cast<State*>(data);
    // The watch starts only after the name is ours, because that name is what the watcher is
    // given. A second acquisition finds the watch running and must not add another.
    if (state->watch_id != 0) return;
    state->watch_id = g_bus_watch_name_on_connection(bus, watcher_name, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                                     on_watcher_appeared, on_watcher_vanished, state, nullptr);
}

// Since the name is requested without queueing, one that is already taken ends here instead of
// waiting for its owner to leave.
void on_name_lost(GDBusConnection*, const char* name, gpointer data) {
    auto* state = static_cast<State*>(data);
    state->registered = false;
    log::warn(log_target, "托盘不可用: 总线名 {} 不归我们", name);
}

void on_item_activated(DbusmenuMenuitem* item, guint, gpointer data) {
    auto* state = static_cast<State*>(data);
    for (const auto& entry : state->entries) {
        if (entry.item != item) continue;
        // A copy: the handler may destroy the icon and with it the entry.
        const std::string id = entry.id;
        if (state->config.on_menu) state->config.on_menu(id);
        // Leaves the loop at once, since entries may no longer exist after the handler.
        return;
    }
}

void build_menu(State& state) {
    state.menu_root = dbusmenu_menuitem_new();
    for (const auto& item : state.config.menu) {
        DbusmenuMenuitem* child = dbusmenu_menuitem_new();
        dbusmenu_menuitem_property_set(child, DBUSMENU_MENUITEM_PROP_LABEL, item.text.c_str());
        dbusmenu_menuitem_property_set_bool(child, DBUSMENU_MENUITEM_PROP_ENABLED, TRUE);
        dbusmenu_menuitem_child_append(state.menu_root, child);
        const gulong handler = g_signal_connect(child, DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED,
                                                G_CALLBACK(on_item_activated), &state);
        // The signal carries the State and not the entry, so it does not matter that push_back may
        // move the entries.
        state.entries.push_back({child, handler, item.id});
        g_object_unref(child);  // the root holds it
    }
    state.menu_server = dbusmenu_server_new(menu_path);
    dbusmenu_server_set_root(state.menu_server, state.menu_root);
}

} // namespace

TrayIcon::TrayIcon(std::unique_ptr<State> state) : state_(std::move(state)) {}
// Defined here because unique_ptr needs the complete State to delete it, and the header only
// declares that type.
TrayIcon::~TrayIcon() = default;

const std::string& TrayIcon::bus_name() const { return state_->bus_name; }
bool TrayIcon::registered() const { return state_->registered; }

Result<std::unique_ptr<TrayIcon>> TrayIcon::create(TrayConfig config) {
    // Comes before config is moved away and before the bus is touched, so a bad picture returns
    // its error with nothing to undo.
    auto pixmap = decode_tray_pixmap(config.icon_png);
    if (!pixmap) return std::unexpected(std::move(pixmap.error()));

    auto state = std::make_unique<State>();
    state->config = std::move(config);
    state->pixmap = std::move(*pixmap);
    std::unique_ptr<TrayIcon> icon(new TrayIcon(std::move(state)));
    State& s = *icon->state_;

    GError* error = nullptr;
    s.bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (s.bus == nullptr) {
        log::warn(log_target, "托盘不可用: 无法连接会话总线: {}", error != nullptr ? error->message : "?");
        if (error != nullptr) g_error_free(error);
        return icon;
    }
    // A session bus that goes away must not take the control panel with it.
    g_dbus_connection_set_exit_on_close(s.bus, FALSE);

    s.introspection = g_dbus_node_info_new_for_xml(item_xml, nullptr);
    s.object_id = g_dbus_connection_register_object(s.bus, item_path, s.introspection->interfaces[0], &item_vtable,
                                                    &s, nullptr, &error);
    if (s.object_id == 0) {
        log::warn(log_target, "托盘不可用: {}", error != nullptr ? error->message : "?");
        if (error != nullptr) g_error_free(error);
        return icon;
    }
    // The object and the menu are exported before the name is requested, so a watcher that learns
    // the name finds both in place.
    build_menu(s);
    s.cancellable = g_cancellable_new();
    // Process 1234 asks for org.kde.StatusNotifierItem-1234-1. It is stored before the request
    // because on_watcher_appeared sends it on.
    s.bus_name = fmt::format("org.kde.StatusNotifierItem-{}-1", ::getpid());
    s.own_id = g_bus_own_name_on_connection(s.bus, s.bus_name.c_str(), G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
                                            on_name_acquired, on_name_lost, &s, nullptr);
    return icon;
}

} // namespace lumo::host
