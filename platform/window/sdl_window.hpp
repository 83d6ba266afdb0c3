#pragma once
// A window of the loop over an SDL window on X11.

#include "platform/window/window.hpp"

struct SDL_Window;

namespace lumo::window {

class LoopCore;

class SdlWindow final : public Window {
public:
    SdlWindow(LoopCore& loop, SDL_Window* window);
    ~SdlWindow() override;
    SdlWindow(const SdlWindow&) = delete;
    SdlWindow& operator=(const SdlWindow&) = delete;

    WindowId id() const override { return id_; }
    Result<gpu::NativeWindow> native_handles() const override;
    void request_redraw() override;
    void set_visible(bool visible) override;

private:
    LoopCore& loop_;
    SDL_Window* window_;
    WindowId id_;
};

} // namespace lumo::window
