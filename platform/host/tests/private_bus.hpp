#pragma once
// A session bus of the test's own (a private dbus-daemon), the main-context pump the bus code
// needs to make progress, asynchronous calls waited for by condition, and a stand-in tray
// (org.kde.StatusNotifierWatcher) that records what registers with it.

#include "tools/testing/child_process.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumo::host::testing {

using namespace std::chrono_literals;

#if defined(LUMO_SANITIZED)
inline constexpr auto bus_timeout = 60s;
#else
inline constexpr auto bus_timeout = 20s;
#endif

// GIO keeps one session connection per process, so every test of a process shares one daemon,
// started by the first that asks and pointed to by DBUS_SESSION_BUS_ADDRESS from then on.
class PrivateBus {
public:
    static PrivateBus& get() {
        static PrivateBus bus;
        started_flag() = true;
        return bus;
    }
    // Whether this process has a private bus (and GIO may be holding a connection to it).
    static bool started() { return started_flag(); }

    const std::string& address() const { return address_; }
    bool ok() const { return !address_.empty(); }

private:
    PrivateBus() {
        const auto program = lumo::testing::find_program("dbus-daemon");
        if (program.empty()) return;
        daemon_ = std::make_unique<lumo::testing::ChildProcess>(
            program, std::vector<std::string>{"--session", "--nofork", "--nopidfile", "--print-address=1",
                                              "--address=unix:tmpdir=/tmp"},
            lumo::testing::environment_with({}));
        if (!daemon_->started()) return;
        if (auto line = daemon_->read_line(bus_timeout)) address_ = *line;
        if (!address_.empty()) ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
    }
    static bool& started_flag() {
        static bool flag = false;
        return flag;
    }

    std::unique_ptr<lumo::testing::ChildProcess> daemon_;
    std::string address_;
};

// Runs the default main context until the condition holds; false at the time-out.
inline bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = bus_timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // A ticking source so that a wait with nothing to dispatch still looks at the clock.
    const guint tick = g_timeout_add(20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    bool met = done();
    while (!met && std::chrono::steady_clock::now() < deadline) {
        g_main_context_iteration(nullptr, TRUE);
        met = done();
    }
    g_source_remove(tick);
    return met;
}

// A connection of the test's own to the private bus, apart from the one GIO shares.
inline GDBusConnection* connect_private(const std::string& address) {
    return g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
}

// Calls a method and waits for its reply; the reply's value, or none with the error in `error`.
inline GVariant* call(GDBusConnection* bus, const std::string& dest, const char* path, const char* iface,
                      const char* method, GVariant* params, std::string* error = nullptr) {
    struct Pending {
        bool done = false;
        GVariant* reply = nullptr;
        std::string error;
    } pending;
    g_dbus_connection_call(
        bus, dest.c_str(), path, iface, method, params, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* p = static_cast<Pending*>(data);
            GError* e = nullptr;
            p->reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &e);
            if (e != nullptr) {
                p->error = e->message;
                g_error_free(e);
            }
            p->done = true;
        },
        &pending);
    // The reply must come: returning earlier would leave the callback a dangling Pending.
    while (!pending.done) g_main_context_iteration(nullptr, TRUE);
    if (error != nullptr) *error = pending.error;
    return pending.reply;
}

class FakeWatcher {
public:
    explicit FakeWatcher(const std::string& address) {
        bus_ = connect_private(address);
        if (bus_ == nullptr) return;
        static const char* xml =
            "<node><interface name='org.kde.StatusNotifierWatcher'>"
            "<method name='RegisterStatusNotifierItem'><arg name='service' type='s' direction='in'/></method>"
            "</interface></node>";
        info_ = g_dbus_node_info_new_for_xml(xml, nullptr);
        static const GDBusInterfaceVTable vtable{
            [](GDBusConnection*, const char* sender, const char*, const char*, const char*, GVariant* params,
               GDBusMethodInvocation* invocation, gpointer data) {
                const char* service = nullptr;
                g_variant_get(params, "(&s)", &service);
                static_cast<FakeWatcher*>(data)->registrations.push_back({sender, service});
                g_dbus_method_invocation_return_value(invocation, nullptr);
            },
            nullptr, nullptr, {}};
        object_ = g_dbus_connection_register_object(bus_, "/StatusNotifierWatcher", info_->interfaces[0], &vtable,
                                                    this, nullptr, nullptr);
        own_ = g_bus_own_name_on_connection(
            bus_, "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_NONE,
            [](GDBusConnection*, const char*, gpointer data) { static_cast<FakeWatcher*>(data)->owned = true; },
            nullptr, this, nullptr);
        pump_until([this] { return owned; });
    }
    ~FakeWatcher() {
        if (own_ != 0) g_bus_unown_name(own_);
        if (object_ != 0) g_dbus_connection_unregister_object(bus_, object_);
        if (info_ != nullptr) g_dbus_node_info_unref(info_);
        if (bus_ != nullptr) {
            g_dbus_connection_close_sync(bus_, nullptr, nullptr);
            g_object_unref(bus_);
        }
    }
    FakeWatcher(const FakeWatcher&) = delete;
    FakeWatcher& operator=(const FakeWatcher&) = delete;

    struct Registration {
        std::string sender;
        std::string service;
    };
    std::vector<Registration> registrations;
    bool owned = false;

private:
    GDBusConnection* bus_ = nullptr;
    GDBusNodeInfo* info_ = nullptr;
    guint object_ = 0;
    guint own_ = 0;
};

} // namespace lumo::host::testing
