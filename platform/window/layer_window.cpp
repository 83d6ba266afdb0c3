#include "platform/window/layer_window.hpp"

#include "platform/sys/log.hpp"
#include "platform/wayland/connection.hpp"
#include "platform/wayland/wlr-layer-shell-unstable-v1-client-protocol.h"
#include "platform/window/loop_core.hpp"

#include <wayland-client.h>
#include <wayland-egl.h>

#include <algorithm>

namespace lumo::window {
namespace {

constexpr std::uint32_t all_edges = ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                                    ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT;
// The compositor answers the first commit with a configure; more than a few round trips without
// one means it will not.
constexpr int configure_round_trips = 4;
// How long after a frame a redraw waiting for its callback lets the loop sleep at most.
constexpr auto held_wake = std::chrono::milliseconds(200);

LayerWindow& window_of(void* data) { return *static_cast<LayerWindow*>(data); }

void layer_configure(void* data, zwlr_layer_surface_v1*, std::uint32_t serial, std::uint32_t width,
                     std::uint32_t height) {
    window_of(data).on_configure(serial, width, height);
}

void layer_closed(void* data, zwlr_layer_surface_v1*) { window_of(data).on_closed(); }

const zwlr_layer_surface_v1_listener layer_listener{layer_configure, layer_closed};

void frame_done(void* data, wl_callback*, std::uint32_t) { window_of(data).on_frame_done(); }

const wl_callback_listener frame_listener{frame_done};

} // namespace

Result<std::shared_ptr<LayerWindow>> LayerWindow::create(LoopCore& loop, wayland::Connection& connection, WindowId id,
                                                         const WindowAttributes& attributes) {
    if (connection.layer_shell() == nullptr) return fail("Wayland 合成器没有 layer-shell");
    const auto [x, y] = attributes.position.value_or(std::pair<std::int32_t, std::int32_t>{0, 0});
    const wayland::Output* output = connection.output_at(x, y);
    if (output == nullptr) return fail("Wayland 合成器没有可用的输出");
    std::shared_ptr<LayerWindow> w(new LayerWindow(loop, connection, id, std::max<std::uint32_t>(attributes.width, 1),
                                                   std::max<std::uint32_t>(attributes.height, 1)));
    w->output_global_ = output->global;
    w->surface_ = wl_compositor_create_surface(connection.compositor());
    // Clicks and the pointer go to what lies below: the surface takes no input at all.
    wl_region* nothing = wl_compositor_create_region(connection.compositor());
    wl_surface_set_input_region(w->surface_, nothing);
    wl_region_destroy(nothing);
    w->layer_ = zwlr_layer_shell_v1_get_layer_surface(connection.layer_shell(), w->surface_, output->output,
                                                      ZWLR_LAYER_SHELL_V1_LAYER_BACKGROUND, "lumo");
    zwlr_layer_surface_v1_add_listener(w->layer_, &layer_listener, w.get());
    // Size 0 × 0 with all four edges anchored: the whole output, whatever its size.
    zwlr_layer_surface_v1_set_size(w->layer_, 0, 0);
    zwlr_layer_surface_v1_set_anchor(w->layer_, all_edges);
    zwlr_layer_surface_v1_set_exclusive_zone(w->layer_, -1);
    zwlr_layer_surface_v1_set_keyboard_interactivity(w->layer_, ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE);
    wl_surface_commit(w->surface_);
    for (int i = 0; i < configure_round_trips && !w->configured_ && !w->closed_; ++i) {
        if (auto done = connection.roundtrip(); !done) return std::unexpected(done.error());
    }
    if (w->closed_) return fail("Wayland 合成器关闭了壁纸层");
    if (!w->configured_) return fail("Wayland 合成器没有配置壁纸层");
    w->egl_ = wl_egl_window_create(w->surface_, static_cast<int>(w->width_), static_cast<int>(w->height_));
    if (w->egl_ == nullptr) return fail("wl_egl_window_create 失败");
    return w;
}

LayerWindow::LayerWindow(LoopCore& loop, wayland::Connection& connection, WindowId id, std::uint32_t width,
                         std::uint32_t height)
    : loop_(loop), connection_(connection), id_(id), width_(width), height_(height),
      self_(std::make_shared<LayerWindow*>(this)) {}

LayerWindow::~LayerWindow() {
    *self_ = nullptr;
    loop_.forget(id_);
    if (frame_ != nullptr) wl_callback_destroy(frame_);
    if (egl_ != nullptr) wl_egl_window_destroy(egl_);
    if (layer_ != nullptr) zwlr_layer_surface_v1_destroy(layer_);
    if (surface_ != nullptr) wl_surface_destroy(surface_);
    // The compositor takes the surface down now, not at the loop's next flush.
    wl_display_flush(connection_.display());
}

void LayerWindow::on_configure(std::uint32_t serial, std::uint32_t width, std::uint32_t height) {
    zwlr_layer_surface_v1_ack_configure(layer_, serial);
    // 0 leaves the side to us: the size asked for stays.
    const std::uint32_t w = width > 0 ? width : width_;
    const std::uint32_t h = height > 0 ? height : height_;
    configured_ = true;
    if (w == width_ && h == height_) return;
    width_ = w;
    height_ = h;
    if (egl_ != nullptr) wl_egl_window_resize(egl_, static_cast<int>(w), static_cast<int>(h), 0, 0);
    // Also for the first configure: the output may not have the size the window was asked at.
    loop_.post_window_event({WindowEvent::Kind::Resized, id_, w, h});
}

void LayerWindow::on_closed() {
    if (closed_) return;
    closed_ = true;
    log::info("lumo::window", "[attach] 合成器关闭了壁纸层(窗口 {})", id_);
    loop_.post_window_event({WindowEvent::Kind::Destroyed, id_, 0, 0});
}

void LayerWindow::on_frame_done() {
    if (frame_ != nullptr) wl_callback_destroy(frame_);
    frame_ = nullptr;
    if (std::exchange(redraw_wanted_, false)) loop_.request_redraw(id_);
}

void LayerWindow::ask_frame() {
    if (frame_ != nullptr || closed_) return;
    frame_asked_at_ = Clock::now();
    frame_ = wl_surface_frame(surface_);
    wl_callback_add_listener(frame_, &frame_listener, this);
}

Result<gpu::NativeWindow> LayerWindow::native_handles() const {
    if (egl_ == nullptr) return fail("壁纸层没有 EGL 窗口");
    gpu::NativeWindow handles;
    handles.wl_display = connection_.display();
    handles.wl_egl_window = egl_;
    if (const wayland::Output* output = connection_.find_global(output_global_)) handles.refresh_mhz = output->refresh_mhz;
    handles.before_present = [self = std::weak_ptr<LayerWindow*>(self_)] {
        if (auto held = self.lock(); held && *held != nullptr) (*held)->ask_frame();
    };
    return handles;
}

void LayerWindow::request_redraw() {
    if (closed_) return;
    if (frame_ != nullptr) {
        // The compositor has not shown the last frame yet: the redraw waits for its callback.
        // A hidden surface may get none for long: the loop wakes by `held_wake` after the frame
        // at the latest, when its handler has seen that no frame came and sets deadlines of its
        // own (from 100 ms without a frame, the renderer's).
        redraw_wanted_ = true;
        if (const auto at = frame_asked_at_ + held_wake; Clock::now() < at) loop_.wake_by(at);
        return;
    }
    loop_.request_redraw(id_);
}

void LayerWindow::set_visible(bool visible) {
    // Shown by its first frame; hidden by taking the frame away.
    if (visible || surface_ == nullptr) return;
    wl_surface_attach(surface_, nullptr, 0, 0);
    wl_surface_commit(surface_);
}

} // namespace lumo::window
