#include "platform/window/sdl_window.hpp"

#include "platform/window/loop_core.hpp"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include <string>

namespace lumo::window {

SdlWindow::SdlWindow(LoopCore& loop, SDL_Window* window)
    : loop_(loop), window_(window), id_(SDL_GetWindowID(window)) {}

SdlWindow::~SdlWindow() {
    loop_.forget(id_);
    SDL_DestroyWindow(window_);
}

Result<gpu::NativeWindow> SdlWindow::native_handles() const {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window_, &info)) return fail(std::string("SDL_GetWindowWMInfo: ") + SDL_GetError());
    if (info.subsystem != SDL_SYSWM_X11) return fail("非 X11 窗口");
    return gpu::NativeWindow{info.info.x11.display, static_cast<unsigned long>(info.info.x11.window)};
}

void SdlWindow::request_redraw() { loop_.request_redraw(id_); }

void SdlWindow::set_visible(bool visible) {
    if (visible) {
        SDL_ShowWindow(window_);
    } else {
        SDL_HideWindow(window_);
    }
}

} // namespace lumo::window
