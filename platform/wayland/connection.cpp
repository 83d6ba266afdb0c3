/*
 * Turns the compositor's registry and output events into a list of globals and a list of output
 * records. open() connects, listens on the registry and makes two round trips; during dispatch the
 * C callbacks recover the Connection or Output from their data pointer and write into it.
 * xdg-output supplies the logical rectangle when its manager is offered, and the current mode's
 * size stands in otherwise. Queries such as outputs() and output_at() read these records without a
 * lock, so they belong on the dispatching thread.
 */
#include "platform/wayland/connection.hpp"

#include "platform/wayland/wlr-layer-shell-unstable-v1-client-protocol.h"
#include "platform/wayland/xdg-output-unstable-v1-client-protocol.h"

#include <wayland-client.h>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace lumo::wayland {
namespace {

// The versions whose events the listeners below know.
constexpr std::uint32_t compositor_version = 4;
constexpr std::uint32_t output_version = 4;
constexpr std::uint32_t xdg_output_manager_version = 3;
constexpr std::uint32_t layer_shell_version = 4;

// `data` is the pointer handed over with the listener, so the Connection must stay at one address;
// open() creates it on the heap before registering it.
Connection& connection_of(void* data) { return *static_cast<Connection*>(data); }

void registry_global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                     std::uint32_t version) {
    connection_of(data).on_global(registry, name, interface, version);
}

void registry_global_remove(void* data, wl_registry*, std::uint32_t name) { connection_of(data).on_global_remove(name); }

const wl_registry_listener registry_listener{registry_global, registry_global_remove};

Output& output_of(void* data) { return *static_cast<Output*>(data); }

// The empty handlers are needed: libwayland aborts when an event arrives for a listener slot that
// is null.
void output_geometry(void*, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                     const char*, const char*, std::int32_t) {}

void output_mode(void* data, wl_output*, std::uint32_t flags, std::int32_t width, std::int32_t height,
                 std::int32_t refresh) {
    if ((flags & WL_OUTPUT_MODE_CURRENT) == 0) return;
    Output& o = output_of(data);
    // The protocol counts in millihertz, so 59940 means 59.94 Hz; zero or a negative rate is
    // stored as 0, unknown.
    o.refresh_mhz = refresh > 0 ? static_cast<std::uint32_t>(refresh) : 0;
    // Without xdg-output the mode is the best size there is (scale 1, no position).
    if (o.xdg == nullptr) {
        o.width = width;
        o.height = height;
    }
}

void output_done(void* data, wl_output*) { output_of(data).described = true; }
void output_scale(void*, wl_output*, std::int32_t) {}

void output_name(void* data, wl_output*, const char* name) {
    Output& o = output_of(data);
    // Fills the name only while it is empty, so one already given by xdg-output stays; xdg_name()
    // in turn overwrites whatever is there.
    if (o.name.empty() && name != nullptr) o.name = name;
}

void output_description(void*, wl_output*, const char*) {}

const wl_output_listener output_listener{output_geometry, output_mode,  output_done,
                                         output_scale,    output_name, output_description};

void xdg_position(void* data, zxdg_output_v1*, std::int32_t x, std::int32_t y) {
    output_of(data).x = x;
    output_of(data).y = y;
}

void xdg_size(void* data, zxdg_output_v1*, std::int32_t width, std::int32_t height) {
    output_of(data).width = width;
    output_of(data).height = height;
}

// Version 3 ends a description with wl_output.done instead.
void xdg_done(void* data, zxdg_output_v1*) { output_of(data).described = true; }

void xdg_name(void* data, zxdg_output_v1*, const char* name) {
    if (name != nullptr) output_of(data).name = name;
}

void xdg_description(void*, zxdg_output_v1*, const char*) {}

const zxdg_output_v1_listener xdg_output_listener{xdg_position, xdg_size, xdg_done, xdg_name, xdg_description};

} // namespace

Result<std::unique_ptr<Connection>> Connection::open(const char* display_name) {
    if (display_name == nullptr) {
        // Checked before connecting because libwayland would otherwise fall back to a default
        // socket name when the variable is unset.
        const char* named = std::getenv("WAYLAND_DISPLAY");
        if (named == nullptr || *named == '\0') return fail(std::string(no_compositor_text));
    }
    wl_display* display = wl_display_connect(display_name);
    if (display == nullptr) return fail(std::string(no_compositor_text));
    // From here the object owns the display, so each early return below also destroys the proxies
    // and disconnects.
    std::unique_ptr<Connection> c(new Connection(display));
    c->registry_ = wl_display_get_registry(display);
    wl_registry_add_listener(c->registry_, &registry_listener, c.get());
    // The globals, then what each output says of itself.
    for (int i = 0; i < 2; ++i) {
        // Binding happens inside the callbacks of the first round trip, so the events of the newly
        // bound outputs arrive during the second.
        if (auto done = c->roundtrip(); !done) return std::unexpected(done.error());
    }
    // Layer shell and xdg-output are optional and may stay null; the compositor global is the one
    // that open() insists on.
    if (c->compositor_ == nullptr) return fail("Wayland 合成器没有 wl_compositor");
    return c;
}

Connection::Connection(wl_display* display) : display_(display) {}

Connection::~Connection() {
    // Protocol objects go before the display, since disconnecting frees the connection their
    // proxies use. Each xdg output likewise goes before the wl_output it describes.
    for (auto& o : outputs_) {
        if (o->xdg != nullptr) zxdg_output_v1_destroy(o->xdg);
        // The release request tells the compositor that the object is finished with. Older
        // versions lack it, and there only the client's proxy is destroyed.
        if (wl_output_get_version(o->output) >= WL_OUTPUT_RELEASE_SINCE_VERSION) {
            wl_output_release(o->output);
        } else {
            wl_output_destroy(o->output);
        }
    }
    if (xdg_manager_ != nullptr) zxdg_output_manager_v1_destroy(xdg_manager_);
    if (layer_shell_ != nullptr) {
        if (zwlr_layer_shell_v1_get_version(layer_shell_) >= ZWLR_LAYER_SHELL_V1_DESTROY_SINCE_VERSION) {
            zwlr_layer_shell_v1_destroy(layer_shell_);
        } else {
            wl_proxy_destroy(reinterpret_cast<wl_proxy*>(layer_shell_));
        }
    }
    if (compositor_ != nullptr) wl_compositor_destroy(compositor_);
    if (registry_ != nullptr) wl_registry_destroy(registry_);
    wl_display_disconnect(display_);
}

int Connection::fd() const { return wl_display_get_fd(display_); }

void Connection::on_global(wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version) {
    // Every announced global is recorded, including kinds not bound here, so that global() and
    // bind() can find them later.
    globals_.push_back(Global{name, interface, version});
    const std::string_view kind(interface);
    if (kind == wl_compositor_interface.name) {
        // Taking the lower version respects both sides: asking for more than was advertised is a
        // protocol error, and a version above the constant could send events the listeners have no
        // slot for.
        compositor_ = static_cast<wl_compositor*>(
            wl_registry_bind(registry, name, &wl_compositor_interface, std::min(version, compositor_version)));
    } else if (kind == zwlr_layer_shell_v1_interface.name) {
        layer_shell_ = static_cast<zwlr_layer_shell_v1*>(
            wl_registry_bind(registry, name, &zwlr_layer_shell_v1_interface, std::min(version, layer_shell_version)));
    } else if (kind == zxdg_output_manager_v1_interface.name) {
        xdg_manager_ = static_cast<zxdg_output_manager_v1*>(wl_registry_bind(
            registry, name, &zxdg_output_manager_v1_interface, std::min(version, xdg_output_manager_version)));
        // Globals come in no fixed order. Outputs announced before the manager get their xdg
        // output here, later ones through the describe() call in the branch below.
        for (auto& o : outputs_) describe(*o);
    } else if (kind == wl_output_interface.name) {
        // Held by pointer because the listeners keep the record's address, which must survive
        // growth of `outputs_` and the move into it.
        auto o = std::make_unique<Output>();
        o->global = name;
        o->output = static_cast<wl_output*>(
            wl_registry_bind(registry, name, &wl_output_interface, std::min(version, output_version)));
        wl_output_add_listener(o->output, &output_listener, o.get());
        describe(*o);
        outputs_.push_back(std::move(o));
    }
}

void Connection::describe(Output& output) {
    // The second test makes repeated calls harmless: an output gets at most one xdg object and one
    // listener.
    if (xdg_manager_ == nullptr || output.xdg != nullptr) return;
    output.xdg = zxdg_output_manager_v1_get_xdg_output(xdg_manager_, output.output);
    zxdg_output_v1_add_listener(output.xdg, &xdg_output_listener, &output);
}

void Connection::on_global_remove(std::uint32_t name) {
    std::erase_if(globals_, [&](const Global& g) { return g.name == name; });
    auto gone = std::ranges::find_if(outputs_, [&](const auto& o) { return o->global == name; });
    if (gone == outputs_.end()) return;
    if ((*gone)->xdg != nullptr) zxdg_output_v1_destroy((*gone)->xdg);
    wl_output_destroy((*gone)->output);
    // This frees the record, so Output pointers obtained earlier from outputs(), output_at() or
    // the find functions dangle once a removal has been dispatched.
    outputs_.erase(gone);
}

std::optional<Global> Connection::global(std::string_view interface) const {
    auto found = std::ranges::find_if(globals_, [&](const Global& g) { return g.interface == interface; });
    if (found == globals_.end()) return std::nullopt;
    return *found;
}

void* Connection::bind(const wl_interface& interface, std::uint32_t version) const {
    const auto g = global(interface.name);
    if (!g) return nullptr;
    // A new proxy is made on each call and not recorded here, so its destruction is up to the
    // caller, before the connection goes.
    return wl_registry_bind(registry_, g->name, &interface, std::min(g->version, version));
}

std::vector<const Output*> Connection::outputs() const {
    std::vector<const Output*> described;
    for (const auto& o : outputs_) {
        // Leaves out outputs whose description is still incomplete or whose size is not yet
        // positive; the find functions do return those.
        if (o->described && o->width > 0 && o->height > 0) described.push_back(o.get());
    }
    return described;
}

const Output* Connection::output_at(std::int32_t x, std::int32_t y) const {
    const auto all = outputs();
    if (all.empty()) return nullptr;
    for (const Output* o : all) {
        // The right and bottom edges are exclusive: with x 1920 and width 1920, columns 1920 to
        // 3839 match. The sums are done in 64 bits so that an edge near the 32-bit limit cannot
        // overflow. Where mirrored outputs overlap, the one announced first wins.
        if (x >= o->x && y >= o->y && std::int64_t{x} < std::int64_t{o->x} + o->width &&
            std::int64_t{y} < std::int64_t{o->y} + o->height) {
            return o;
        }
    }
    return all.front();
}

const Output* Connection::find(const wl_output* output) const {
    for (const auto& o : outputs_) {
        if (o->output == output) return o.get();
    }
    return nullptr;
}

const Output* Connection::find_global(std::uint32_t global) const {
    for (const auto& o : outputs_) {
        if (o->global == global) return o.get();
    }
    return nullptr;
}

bool Connection::dispatch_pending() {
    if (wl_display_get_error(display_) != 0) return false;
    // The call returns the number of events dispatched, so zero is a success and just a negative
    // value is a failure.
    return wl_display_dispatch_pending(display_) >= 0;
}

Result<void> Connection::roundtrip() {
    if (wl_display_roundtrip(display_) < 0) return fail(error_text());
    return {};
}

std::string Connection::error_text() const {
    const int code = wl_display_get_error(display_);
    // EPROTO marks an error the compositor raised against a request; its code, interface and
    // object id say more than the errno text would.
    if (code == EPROTO) {
        const wl_interface* interface = nullptr;
        std::uint32_t id = 0;
        const std::uint32_t protocol_code = wl_display_get_protocol_error(display_, &interface, &id);
        return fmt::format("Wayland 协议错误 {} ({}@{})", protocol_code, interface ? interface->name : "?", id);
    }
    if (code != 0) return fmt::format("Wayland 连接失败: {}", std::strerror(code));
    return "Wayland 连接失败";
}

} // namespace lumo::wayland
