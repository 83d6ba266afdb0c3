#include "src/wall/display_connection_lost.hpp"

#include "platform/sys/log.hpp"

#include <X11/Xlib.h>
#include <unistd.h>

#include <cstdio>

namespace lumo::wall {
namespace {

constexpr const char* x_lost_text = "X 显示连接已断开";
constexpr const char* wayland_lost_text = "Wayland 显示连接已断开";

std::shared_ptr<EventOut>& lost_out() {
    static std::shared_ptr<EventOut> out;
    return out;
}

int on_connection_lost(Display*) { display_connection_lost(window::DisplayProtocol::X11); }

} // namespace

void display_connection_lost(window::DisplayProtocol protocol) {
    const char* text = protocol == window::DisplayProtocol::Wayland ? wayland_lost_text : x_lost_text;
    log::error("lumo::wall", "{}", text);
    if (const auto& out = lost_out()) write_event(*out, Event::Error{text});
    std::fflush(nullptr);
    ::_exit(1);
}

void install_x_connection_lost_handler(std::shared_ptr<EventOut> out) {
    lost_out() = std::move(out);
    XSetIOErrorHandler(&on_connection_lost);
}

} // namespace lumo::wall
