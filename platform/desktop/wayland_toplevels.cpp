/*
 * Keeps a list of the compositor's toplevels from wlr foreign toplevel events and decides whether
 * one of them covers an output. Watching binds the manager, whose events add a Handle per
 * toplevel; the C callbacks find their C++ object through the listener's data pointer. Property
 * events write to pending, done copies that to shown, and current() hands out only shown, so
 * callers never see a half-applied update. The connection must outlive the watcher, which still
 * uses its proxies when destroyed.
 */
#include "platform/desktop/wayland_toplevels.hpp"

#include "platform/wayland/connection.hpp"
#include "platform/wayland/wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

#include <wayland-client.h>

#include <algorithm>
#include <cstring>

namespace lumo::desktop {

bool output_covered(std::span<const Toplevel> toplevels, std::uint32_t output) {
    return std::ranges::any_of(toplevels, [&](const Toplevel& t) {
        // Minimized outweighs the other two flags, which may stay set meanwhile. Fullscreen on {3,
        // 7} covers output 7, but not once it is minimized.
        return !t.minimized && (t.fullscreen || t.maximized) && std::ranges::find(t.outputs, output) != t.outputs.end();
    });
}

// One toplevel: what the compositor says now (pending) and as of its last done (shown).
struct WaylandToplevels::Handle {
    WaylandToplevels* owner = nullptr;
    zwlr_foreign_toplevel_handle_v1* proxy = nullptr;
    Toplevel pending;
    Toplevel shown;
    // Never reset; until it is set, current() leaves the toplevel out.
    bool complete = false;  // a first done came
};

namespace {

// The versions whose events the listeners below know.
constexpr std::uint32_t manager_version = 3;

using Handle = WaylandToplevels::Handle;
Handle& handle_of(void* data) { return *static_cast<Handle*>(data); }

void title(void* data, zwlr_foreign_toplevel_handle_v1*, const char* text) { handle_of(data).pending.title = text ? text : ""; }
void app_id(void* data, zwlr_foreign_toplevel_handle_v1*, const char* text) { handle_of(data).pending.app_id = text ? text : ""; }

void output_enter(void* data, zwlr_foreign_toplevel_handle_v1*, wl_output* output) {
    Handle& h = handle_of(data);
    const wayland::Output* o = h.owner->connection().find(output);
    // Outputs are stored by their global number, the key output_covered() compares. An output the
    // connection does not know is skipped, and a repeated enter adds no duplicate.
    if (o != nullptr && std::ranges::find(h.pending.outputs, o->global) == h.pending.outputs.end())
        h.pending.outputs.push_back(o->global);
}

void output_leave(void* data, zwlr_foreign_toplevel_handle_v1*, wl_output* output) {
    Handle& h = handle_of(data);
    if (const wayland::Output* o = h.owner->connection().find(output)) std::erase(h.pending.outputs, o->global);
}

void state(void* data, zwlr_foreign_toplevel_handle_v1*, wl_array* states) {
    Handle& h = handle_of(data);
    // The event carries the whole set of states, not a change, so flags missing from the array
    // must end up false.
    h.pending.maximized = h.pending.minimized = h.pending.fullscreen = false;
    // The array size is in bytes: 8 bytes hold two states.
    const std::size_t n = states->size / sizeof(std::uint32_t);
    for (std::size_t i = 0; i < n; ++i) {
        std::uint32_t s = 0;
        std::memcpy(&s, static_cast<const char*>(states->data) + i * sizeof s, sizeof s);
        if (s == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_MAXIMIZED) h.pending.maximized = true;
        if (s == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_MINIMIZED) h.pending.minimized = true;
        if (s == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_FULLSCREEN) h.pending.fullscreen = true;
    }
}

void done(void* data, zwlr_foreign_toplevel_handle_v1*) {
    Handle& h = handle_of(data);
    // Copied rather than moved, because later events may change one property and pending must keep
    // the others.
    h.shown = h.pending;
    h.complete = true;
}

// The handle is freed during this call, so nothing may use data afterwards.
void closed(void* data, zwlr_foreign_toplevel_handle_v1*) { handle_of(data).owner->on_closed(handle_of(data)); }
void parent(void*, zwlr_foreign_toplevel_handle_v1*, zwlr_foreign_toplevel_handle_v1*) {}

// The entries are positional and must follow the event order of the protocol's listener struct.
const zwlr_foreign_toplevel_handle_v1_listener handle_listener{title, app_id, output_enter, output_leave,
                                                               state, done,   closed,       parent};

void toplevel(void* data, zwlr_foreign_toplevel_manager_v1*, zwlr_foreign_toplevel_handle_v1* handle) {
    static_cast<WaylandToplevels*>(data)->on_toplevel(handle);
}

void finished(void* data, zwlr_foreign_toplevel_manager_v1*) { static_cast<WaylandToplevels*>(data)->on_finished(); }

const zwlr_foreign_toplevel_manager_v1_listener manager_listener{toplevel, finished};

} // namespace

std::unique_ptr<WaylandToplevels> WaylandToplevels::watch(wayland::Connection& connection) {
    auto* manager = static_cast<zwlr_foreign_toplevel_manager_v1*>(
        connection.bind(zwlr_foreign_toplevel_manager_v1_interface, manager_version));
    if (manager == nullptr) return nullptr;
    std::unique_ptr<WaylandToplevels> t(new WaylandToplevels(connection, manager));
    // The listener must be in place before the roundtrip, or the first toplevel events would be
    // dispatched to nobody. The object's address stays the same when the unique_ptr is returned.
    zwlr_foreign_toplevel_manager_v1_add_listener(manager, &manager_listener, t.get());
    // The toplevels there are now, each with its first description.
    (void)connection.roundtrip();
    return t;
}

WaylandToplevels::WaylandToplevels(wayland::Connection& connection, zwlr_foreign_toplevel_manager_v1* manager)
    : connection_(connection), manager_(manager) {}

WaylandToplevels::~WaylandToplevels() {
    for (auto& h : handles_) zwlr_foreign_toplevel_handle_v1_destroy(h->proxy);
    if (manager_ != nullptr) {
        zwlr_foreign_toplevel_manager_v1_stop(manager_);
        wl_proxy_destroy(reinterpret_cast<wl_proxy*>(manager_));
    }
}

void WaylandToplevels::on_toplevel(zwlr_foreign_toplevel_handle_v1* proxy) {
    // Allocated separately so that the pointer given to the listener stays valid when handles_
    // grows or shrinks.
    auto h = std::make_unique<Handle>();
    h->owner = this;
    h->proxy = proxy;
    zwlr_foreign_toplevel_handle_v1_add_listener(proxy, &handle_listener, h.get());
    handles_.push_back(std::move(h));
}

void WaylandToplevels::on_closed(Handle& handle) {
    // The proxy goes first, since erasing the entry frees the handle that holds it.
    zwlr_foreign_toplevel_handle_v1_destroy(handle.proxy);
    std::erase_if(handles_, [&](const auto& h) { return h.get() == &handle; });
}

void WaylandToplevels::on_finished() {
    // The compositor sends nothing more; the handles it announced stay until they close.
    wl_proxy_destroy(reinterpret_cast<wl_proxy*>(manager_));
    // Null tells the destructor that the manager is already gone, so it is neither stopped nor
    // destroyed again.
    manager_ = nullptr;
}

std::vector<Toplevel> WaylandToplevels::current() const {
    std::vector<Toplevel> all;
    for (const auto& h : handles_) {
        // Returns copies in the order the toplevels were announced, which later events do not
        // alter.
        if (h->complete) all.push_back(h->shown);
    }
    return all;
}

} // namespace lumo::desktop
