/*
 * Runs a libwayland server whose request handlers write what a client asked for into plain
 * records, which the test copies out. Requests are handled on the server thread, inside
 * wl_display_run. While that thread runs, the test does not touch protocol objects directly: it
 * queues a closure with post(), and an eventfd in the server's event loop gets it run there. The
 * mutex covers what both threads use, namely the queue, the layer records and the waiting
 * callbacks. A resource's user data is either the compositor or a state record of its own, and
 * each handler casts to what the bind or create function stored.
 */
#pragma once
// A Wayland compositor in the test process, as small as a layer window needs: one output
// ("FAKE-1", 640 × 480 at 60 Hz), surfaces and regions, and the layer shell. It answers a layer
// surface's first commit with a configure, keeps frame callbacks until the test lets them go,
// and closes layer surfaces when told. It runs on a thread of its own on a socket in a private
// runtime folder; what it saw is read under its lock.

#include "platform/wayland/wlr-layer-shell-unstable-v1-server-protocol.h"

#include <sys/eventfd.h>
#include <unistd.h>
#include <wayland-server.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace lumo::window::testing {

class FakeCompositor {
public:
    // What a client set on one layer surface. The 99s differ from the zeros a layer window sends
    // for size and keyboard, so a field that was not set can be told from one set to 0. A record
    // stays in the list after its surface is destroyed.
    struct Layer {
        std::uint32_t layer = 99;
        std::string scope;
        std::uint32_t width = 99, height = 99;
        std::uint32_t anchor = 0;
        std::int32_t zone = 0;
        std::uint32_t keyboard = 99;
        std::uint32_t acked = 0;
        bool input_region_empty = false;
        bool destroyed = false;
    };

    // If the folder or the socket cannot be made, it returns early with no thread started and
    // socket() empty, which is how a test can tell.
    FakeCompositor() {
        char folder[] = "/tmp/lumo-fake-wl-XXXXXX";
        if (::mkdtemp(folder) == nullptr) return;
        runtime_ = folder;
        display_ = wl_display_create();
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        // Copied because the setenv below may invalidate the pointer getenv returned.
        const std::string kept = old ? old : "";
        ::setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
        // libwayland places the socket in the folder XDG_RUNTIME_DIR names at this moment, so the
        // variable is changed for this call and then put back, or unset if it was not there.
        const char* name = wl_display_add_socket_auto(display_);
        if (old) {
            ::setenv("XDG_RUNTIME_DIR", kept.c_str(), 1);
        } else {
            ::unsetenv("XDG_RUNTIME_DIR");
        }
        if (name == nullptr) return;
        socket_ = (runtime_ / name).string();
        // The globals and the wake-up source are in place before the thread starts, since a
        // wl_display is not to be used from two threads at once.
        wl_global_create(display_, &wl_compositor_interface, 4, this, bind_compositor);
        wl_global_create(display_, &wl_output_interface, 3, this, bind_output);
        wl_global_create(display_, &zwlr_layer_shell_v1_interface, 4, this, bind_layer_shell);
        wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        wl_event_loop_add_fd(wl_display_get_event_loop(display_), wake_, WL_EVENT_READABLE, on_wake, this);
        thread_ = std::thread([this] { wl_display_run(display_); });
    }
    ~FakeCompositor() {
        if (thread_.joinable()) {
            // Terminating goes through the queue too, so it happens on the server thread and after
            // work posted earlier. wl_display_run then returns, and the join can finish.
            post([this] { wl_display_terminate(display_); });
            thread_.join();
        }
        // Only after the join, when no handler can be running; the eventfd is closed after the
        // event loop that watches it is gone.
        if (display_ != nullptr) wl_display_destroy(display_);
        if (wake_ >= 0) ::close(wake_);
        std::error_code ignored;
        if (!runtime_.empty()) std::filesystem::remove_all(runtime_, ignored);
    }
    FakeCompositor(const FakeCompositor&) = delete;
    FakeCompositor& operator=(const FakeCompositor&) = delete;

    // The absolute path of its socket, for wayland::Connection::open.
    const std::string& socket() const { return socket_; }

    // A copy, so the test can look at it while the server thread goes on changing the records.
    std::vector<Layer> layers() {
        std::lock_guard lock(mutex_);
        return layers_;
    }
    // Frame callbacks asked for and not let go yet.
    std::size_t frames_waiting() {
        std::lock_guard lock(mutex_);
        return frames_.size();
    }
    // Lets every waiting frame callback go (done).
    void show_frames() {
        // Returns before the callbacks have gone out: a test has to dispatch its client until it
        // sees the effect.
        post([this] {
            std::vector<wl_resource*> frames;
            {
                // Taking the list out under the lock lets the events be sent without it. A
                // callback asked for after the swap waits for the next call.
                std::lock_guard lock(mutex_);
                frames.swap(frames_);
            }
            for (wl_resource* f : frames) {
                // A wl_callback has no destroy request; the server ends it right after its one
                // event.
                wl_callback_send_done(f, 1);
                wl_resource_destroy(f);
            }
            wl_display_flush_clients(display_);
        });
    }
    // Closes every layer surface, as for an output unplugged.
    void close_layers() {
        post([this] {
            // This only tells the client. The resource stays in the list until the client's own
            // destroy request removes it.
            for (wl_resource* l : layer_resources_) zwlr_layer_surface_v1_send_closed(l);
            wl_display_flush_clients(display_);
        });
    }

private:
    // User data of a wl_surface and of the layer surface made from it. The index is -1 until the
    // surface gets that role; `configured` makes the configure a one-time answer.
    struct SurfaceState {
        FakeCompositor* owner;
        int layer = -1;  // index into layers_
        bool configured = false;
    };
    struct RegionState {
        bool empty = true;
    };

    // The work is queued before the eventfd is written, so a wake-up finds it. Two posts before
    // the loop wakes add up to a count of 2, and a single on_wake runs both.
    void post(std::function<void()> work) {
        {
            std::lock_guard lock(mutex_);
            work_.push_back(std::move(work));
        }
        const std::uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(wake_, &one, sizeof one);
    }
    static int on_wake(int fd, std::uint32_t, void* data) {
        // The read sets the counter back to 0; otherwise the source would stay readable and fire
        // again at once. It comes before the swap: a post in between costs at most one wake-up
        // with an empty queue, whereas in the opposite order its wake-up could be swallowed and
        // its work left lying.
        std::uint64_t count = 0;
        [[maybe_unused]] auto n = ::read(fd, &count, sizeof count);
        auto* self = static_cast<FakeCompositor*>(data);
        std::vector<std::function<void()>> work;
        {
            std::lock_guard lock(self->mutex_);
            work.swap(self->work_);
        }
        // Run without the lock, because closures such as the one from show_frames take it
        // themselves and the mutex is not recursive.
        for (auto& w : work) w();
        return 0;
    }

    // Only for compositor, output and layer-shell resources; surfaces and regions carry state
    // records instead.
    static FakeCompositor* of(wl_resource* r) { return static_cast<FakeCompositor*>(wl_resource_get_user_data(r)); }
    static void destroy_resource(wl_client*, wl_resource* r) { wl_resource_destroy(r); }

    // wl_region
    static void region_add(wl_client*, wl_resource* r, std::int32_t, std::int32_t, std::int32_t w, std::int32_t h) {
        // A rectangle without area leaves the region empty.
        if (w > 0 && h > 0) static_cast<RegionState*>(wl_resource_get_user_data(r))->empty = false;
    }
    static void region_subtract(wl_client*, wl_resource*, std::int32_t, std::int32_t, std::int32_t, std::int32_t) {}
    static constexpr struct wl_region_interface region_impl{destroy_resource, region_add, region_subtract};
    static void free_region(wl_resource* r) { delete static_cast<RegionState*>(wl_resource_get_user_data(r)); }

    // wl_surface
    static SurfaceState& surface_of(wl_resource* r) { return *static_cast<SurfaceState*>(wl_resource_get_user_data(r)); }
    static void surface_attach(wl_client*, wl_resource*, wl_resource*, std::int32_t, std::int32_t) {}
    static void surface_damage(wl_client*, wl_resource*, std::int32_t, std::int32_t, std::int32_t, std::int32_t) {}
    // The callback counts as waiting from the request on, without regard to the commit that
    // follows. It needs no implementation, as wl_callback has no requests.
    static void surface_frame(wl_client* client, wl_resource* r, std::uint32_t id) {
        wl_resource* callback = wl_resource_create(client, &wl_callback_interface, 1, id);
        FakeCompositor* self = surface_of(r).owner;
        std::lock_guard lock(self->mutex_);
        self->frames_.push_back(callback);
    }
    static void surface_opaque(wl_client*, wl_resource*, wl_resource*) {}
    static void surface_input(wl_client*, wl_resource* r, wl_resource* region) {
        SurfaceState& s = surface_of(r);
        // Judged now and not at the commit, since the client may destroy the region right after
        // this request, as LayerWindow does. A null region means the whole surface takes input, so
        // it does not count as empty.
        const bool empty = region != nullptr && static_cast<RegionState*>(wl_resource_get_user_data(region))->empty;
        std::lock_guard lock(s.owner->mutex_);
        // Kept for a layer surface made later: LayerWindow sets its input region before the
        // surface has that role. There is one such value for the whole compositor, so the last
        // request before get_layer_surface counts.
        s.owner->pending_input_empty_ = empty;
        if (s.layer >= 0) s.owner->layers_[static_cast<std::size_t>(s.layer)].input_region_empty = empty;
    }
    static void surface_commit(wl_client*, wl_resource* r) {
        SurfaceState& s = surface_of(r);
        // A commit before the layer role is ignored and does not use up the answer. The first one
        // after it gets serial 7 and 640 × 480, so a client that acknowledges it shows `acked` as
        // 7.
        if (s.layer < 0 || s.configured) return;
        s.configured = true;
        zwlr_layer_surface_v1_send_configure(s.owner->layer_resources_[static_cast<std::size_t>(s.layer)], 7, 640, 480);
    }
    static void surface_transform(wl_client*, wl_resource*, std::int32_t) {}
    static void surface_scale(wl_client*, wl_resource*, std::int32_t) {}
    static void surface_offset(wl_client*, wl_resource*, std::int32_t, std::int32_t) {}
    // libwayland picks the handler by its place in the table, so the order must be the protocol's.
    // The second surface_damage fills the slot of damage_buffer, which has the same signature.
    static constexpr struct wl_surface_interface surface_impl{destroy_resource, surface_attach,    surface_damage,
                                                       surface_frame,    surface_opaque,    surface_input,
                                                       surface_commit,   surface_transform, surface_scale,
                                                       surface_damage,   surface_offset};
    static void free_surface(wl_resource* r) { delete &surface_of(r); }

    // wl_compositor
    static void create_surface(wl_client* client, wl_resource* r, std::uint32_t id) {
        wl_resource* s = wl_resource_create(client, &wl_surface_interface, wl_resource_get_version(r), id);
        // free_surface is the resource's destructor, so the state is freed on a destroy request
        // and also when the client disconnects.
        wl_resource_set_implementation(s, &surface_impl, new SurfaceState{of(r)}, free_surface);
    }
    static void create_region(wl_client* client, wl_resource* r, std::uint32_t id) {
        wl_resource* g = wl_resource_create(client, &wl_region_interface, wl_resource_get_version(r), id);
        wl_resource_set_implementation(g, &region_impl, new RegionState{}, free_region);
    }
    static constexpr struct wl_compositor_interface compositor_impl{create_surface, create_region};
    static void bind_compositor(wl_client* client, void* data, std::uint32_t version, std::uint32_t id) {
        wl_resource* r = wl_resource_create(client, &wl_compositor_interface, static_cast<int>(version), id);
        wl_resource_set_implementation(r, &compositor_impl, data, nullptr);
    }

    // wl_output
    static constexpr struct wl_output_interface output_impl{destroy_resource};
    static void bind_output(wl_client* client, void* data, std::uint32_t version, std::uint32_t id) {
        wl_resource* r = wl_resource_create(client, &wl_output_interface, static_cast<int>(version), id);
        wl_resource_set_implementation(r, &output_impl, data, nullptr);
        // Sent on bind, without a request from the client. The rate is in millihertz: 60000 is 60
        // Hz.
        wl_output_send_mode(r, WL_OUTPUT_MODE_CURRENT, 640, 480, 60000);
        wl_output_send_done(r);
    }

    // zwlr_layer_surface_v1
    template <class F>
    static void with_layer(wl_resource* r, F f) {
        // `f` runs with the lock held, so it must not take it again, nor call post(). The index is
        // valid because get_layer_surface sets it before the layer resource exists.
        auto* s = static_cast<SurfaceState*>(wl_resource_get_user_data(r));
        std::lock_guard lock(s->owner->mutex_);
        f(s->owner->layers_[static_cast<std::size_t>(s->layer)]);
    }
    static void set_size(wl_client*, wl_resource* r, std::uint32_t w, std::uint32_t h) {
        with_layer(r, [&](Layer& l) { l.width = w, l.height = h; });
    }
    static void set_anchor(wl_client*, wl_resource* r, std::uint32_t a) { with_layer(r, [&](Layer& l) { l.anchor = a; }); }
    static void set_zone(wl_client*, wl_resource* r, std::int32_t z) { with_layer(r, [&](Layer& l) { l.zone = z; }); }
    static void set_margin(wl_client*, wl_resource*, std::int32_t, std::int32_t, std::int32_t, std::int32_t) {}
    static void set_keyboard(wl_client*, wl_resource* r, std::uint32_t k) { with_layer(r, [&](Layer& l) { l.keyboard = k; }); }
    static void get_popup(wl_client*, wl_resource*, wl_resource*) {}
    static void ack(wl_client*, wl_resource* r, std::uint32_t serial) { with_layer(r, [&](Layer& l) { l.acked = serial; }); }
    static void layer_destroy(wl_client*, wl_resource* r) {
        with_layer(r, [&](Layer& l) { l.destroyed = true; });
        auto* s = static_cast<SurfaceState*>(wl_resource_get_user_data(r));
        // Out of the list before the resource goes, so that close_layers does not send to a
        // destroyed one.
        std::erase(s->owner->layer_resources_, r);
        wl_resource_destroy(r);
    }
    static void set_layer(wl_client*, wl_resource* r, std::uint32_t layer) { with_layer(r, [&](Layer& l) { l.layer = layer; }); }
    static constexpr struct zwlr_layer_surface_v1_interface layer_impl{set_size, set_anchor, set_zone, set_margin, set_keyboard,
                                                                get_popup, ack,       layer_destroy, set_layer};

    // zwlr_layer_shell_v1
    static void get_layer_surface(wl_client* client, wl_resource* r, std::uint32_t id, wl_resource* surface,
                                  wl_resource*, std::uint32_t layer, const char* scope) {
        FakeCompositor* self = of(r);
        SurfaceState& s = surface_of(surface);
        {
            std::lock_guard lock(self->mutex_);
            // The size before the push is the new record's index: 0 for the first layer surface.
            s.layer = static_cast<int>(self->layers_.size());
            self->layers_.push_back(Layer{.layer = layer, .scope = scope ? scope : ""});
            self->layers_.back().input_region_empty = self->pending_input_empty_;
        }
        wl_resource* l = wl_resource_create(client, &zwlr_layer_surface_v1_interface, wl_resource_get_version(r), id);
        // The layer surface shares its surface's state record, which outlives it here.
        wl_resource_set_implementation(l, &layer_impl, &s, nullptr);
        self->layer_resources_.push_back(l);
    }
    static constexpr struct zwlr_layer_shell_v1_interface shell_impl{get_layer_surface, destroy_resource};
    static void bind_layer_shell(wl_client* client, void* data, std::uint32_t version, std::uint32_t id) {
        wl_resource* r = wl_resource_create(client, &zwlr_layer_shell_v1_interface, static_cast<int>(version), id);
        wl_resource_set_implementation(r, &shell_impl, data, nullptr);
    }

    std::filesystem::path runtime_;
    std::string socket_;
    wl_display* display_ = nullptr;
    int wake_ = -1;
    std::thread thread_;
    // Held for work_, layers_, frames_ and pending_input_empty_.
    std::mutex mutex_;
    std::vector<std::function<void()>> work_;
    std::vector<Layer> layers_;
    std::vector<wl_resource*> frames_;
    std::vector<wl_resource*> layer_resources_;  // server thread only
    bool pending_input_empty_ = false;
};

} // namespace lumo::window::testing
