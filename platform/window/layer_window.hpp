#pragma once
// A window of the loop on Wayland: a layer surface on the background layer of one output,
// anchored to its four edges, moving no panel (exclusive zone −1), taking no keyboard and no
// pointer (an empty input region), drawn through a wl_egl_window. The compositor's configure
// gives its size, its closed event ends it, and its frame callbacks pace the redraws: a redraw
// asked while the last frame's callback is out comes when the callback does, so that an output
// the compositor does not show costs no frames.

#include "platform/window/window.hpp"

#include <memory>

struct wl_callback;
struct wl_egl_window;
struct wl_surface;
struct zwlr_layer_surface_v1;

namespace lumo::wayland {
class Connection;
struct Output;
} // namespace lumo::wayland

namespace lumo::window {

class LoopCore;

class LayerWindow final : public Window {
public:
    // Made on the output at the attributes' position (else the first), configured once before
    // it returns. The namespace the compositor sees is "lumo".
    static Result<std::shared_ptr<LayerWindow>> create(LoopCore& loop, wayland::Connection& connection, WindowId id,
                                                       const WindowAttributes& attributes);
    ~LayerWindow() override;
    LayerWindow(const LayerWindow&) = delete;
    LayerWindow& operator=(const LayerWindow&) = delete;

    WindowId id() const override { return id_; }
    Result<gpu::NativeWindow> native_handles() const override;
    void request_redraw() override;
    void set_visible(bool visible) override;

    // Listener plumbing.
    void on_configure(std::uint32_t serial, std::uint32_t width, std::uint32_t height);
    void on_closed();
    void on_frame_done();

private:
    LayerWindow(LoopCore& loop, wayland::Connection& connection, WindowId id, std::uint32_t width, std::uint32_t height);
    void ask_frame();

    LoopCore& loop_;
    wayland::Connection& connection_;
    WindowId id_;
    std::uint32_t output_global_ = 0;
    wl_surface* surface_ = nullptr;
    zwlr_layer_surface_v1* layer_ = nullptr;
    wl_egl_window* egl_ = nullptr;
    wl_callback* frame_ = nullptr;  // the callback of the last frame, until it comes
    std::uint32_t width_;
    std::uint32_t height_;
    bool configured_ = false;
    bool closed_ = false;
    bool redraw_wanted_ = false;
    Clock::time_point frame_asked_at_{};  // when the outstanding callback was asked for
    // Reached by the GPU surface's present through a weak reference: a surface that outlives
    // the window asks nothing of it.
    std::shared_ptr<LayerWindow*> self_;
};

} // namespace lumo::window
