#include "platform/window/sdl_window.hpp"

#include "platform/window/loop_core.hpp"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include <string>

namespace lumo::window {
namespace {

// SDL hides a shown window before it destroys it, and a hide waits, with no time limit, for the
// window's UnmapNotify. A window another client destroyed sends none, and SDL then reads its
// mapped state from window attributes that the server refused, so left uninitialised: the wait
// may never end. An UnmapNotify of our own at the head of the queue ends the wait at once; where
// SDL does not wait, it reaches SDL later for a window SDL no longer knows, and SDL drops it.
void end_unmap_wait(SDL_Window* window) {
    if ((SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN) == 0) return;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    XEvent unmapped{};
    unmapped.xunmap.type = UnmapNotify;
    unmapped.xunmap.display = info.info.x11.display;
    unmapped.xunmap.event = info.info.x11.window;
    unmapped.xunmap.window = info.info.x11.window;
    XPutBackEvent(info.info.x11.display, &unmapped);
}

} // namespace

SdlWindow::SdlWindow(LoopCore& loop, SDL_Window* window)
    : loop_(loop), window_(window), id_(SDL_GetWindowID(window)) {}

SdlWindow::~SdlWindow() {
    loop_.forget(id_);
    end_unmap_wait(window_);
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
        end_unmap_wait(window_);
        SDL_HideWindow(window_);
    }
}

} // namespace lumo::window
