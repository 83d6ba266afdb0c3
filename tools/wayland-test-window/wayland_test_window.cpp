// lumo-wayland-test-window [title]: an ordinary Wayland toplevel filled with one colour. Prints
// "shown" once it is on screen, "click X Y" for every press of a mouse button on it and "size W H"
// for every new size, each on a line of its own. Reads lines "click X Y W H" from its standard
// input: a left click at X, Y of a W × H output layout through a virtual pointer of its own (a
// headless compositor has no pointer otherwise). Ends when its input closes or its window does.

#include "virtual-pointer-client-protocol.h"

#include <SDL2/SDL.h>
#include <poll.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr std::uint32_t left_button = 0x110;  // BTN_LEFT

struct Pointer {
    wl_display* display = nullptr;
    wl_seat* seat = nullptr;
    zwlr_virtual_pointer_manager_v1* manager = nullptr;
    zwlr_virtual_pointer_v1* pointer = nullptr;
};

void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t) {
    auto& p = *static_cast<Pointer*>(data);
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && p.seat == nullptr)
        p.seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0)
        p.manager = static_cast<zwlr_virtual_pointer_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
}
void global_remove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener registry_listener{global, global_remove};

Pointer make_pointer() {
    Pointer p;
    p.display = wl_display_connect(nullptr);
    if (p.display == nullptr) return p;
    wl_registry* registry = wl_display_get_registry(p.display);
    wl_registry_add_listener(registry, &registry_listener, &p);
    wl_display_roundtrip(p.display);
    if (p.manager != nullptr) p.pointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(p.manager, p.seat);
    wl_display_roundtrip(p.display);
    return p;
}

void click(const Pointer& p, unsigned x, unsigned y, unsigned w, unsigned h) {
    if (p.pointer == nullptr) return;
    const std::uint32_t t = SDL_GetTicks();
    zwlr_virtual_pointer_v1_motion_absolute(p.pointer, t, x, y, w, h);
    zwlr_virtual_pointer_v1_frame(p.pointer);
    zwlr_virtual_pointer_v1_button(p.pointer, t + 1, left_button, WL_POINTER_BUTTON_STATE_PRESSED);
    zwlr_virtual_pointer_v1_frame(p.pointer);
    zwlr_virtual_pointer_v1_button(p.pointer, t + 2, left_button, WL_POINTER_BUTTON_STATE_RELEASED);
    zwlr_virtual_pointer_v1_frame(p.pointer);
    wl_display_roundtrip(p.display);
}

} // namespace

int main(int argc, char** argv) {
    const char* title = argc > 1 ? argv[1] : "lumo test window";
    // The pointer first: the seat has it by the time the window asks for one.
    const Pointer pointer = make_pointer();
    std::printf(pointer.pointer != nullptr ? "pointer\n" : "no pointer\n");
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "wayland");
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "SDL: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window = SDL_CreateWindow(title, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 160, 120,
                                          SDL_WINDOW_RESIZABLE);
    if (window == nullptr) {
        std::fprintf(stderr, "SDL window: %s\n", SDL_GetError());
        return 1;
    }
    bool shown = false;
    std::string line;
    for (;;) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            if (e.type == SDL_QUIT) return 0;
            if (e.type == SDL_MOUSEBUTTONDOWN) std::printf("click %d %d\n", e.button.x, e.button.y);
            if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                std::printf("size %d %d\n", e.window.data1, e.window.data2);
        }
        // Red: told apart from anything the wallpaper draws.
        if (SDL_Surface* pixels = SDL_GetWindowSurface(window)) {
            SDL_FillRect(pixels, nullptr, SDL_MapRGB(pixels->format, 230, 20, 20));
            SDL_UpdateWindowSurface(window);
            if (!shown) std::printf("shown\n");
            shown = true;
        }
        std::fflush(stdout);
        pollfd in{STDIN_FILENO, POLLIN, 0};
        if (::poll(&in, 1, 30) <= 0) continue;
        char c;
        if (::read(STDIN_FILENO, &c, 1) <= 0) return 0;
        if (c != '\n') {
            line += c;
            continue;
        }
        unsigned x = 0, y = 0, w = 0, h = 0;
        if (std::sscanf(line.c_str(), "click %u %u %u %u", &x, &y, &w, &h) == 4) click(pointer, x, y, w, h);
        line.clear();
    }
}
