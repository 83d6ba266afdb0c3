#include "src/wall/x_connection_lost.hpp"

#include "platform/sys/log.hpp"

#include <X11/Xlib.h>
#include <unistd.h>

#include <cstdio>

namespace lumo::wall {
namespace {

constexpr const char* lost_text = "X 显示连接已断开";

std::shared_ptr<EventOut>& lost_out() {
    static std::shared_ptr<EventOut> out;
    return out;
}

int on_connection_lost(Display*) { x_connection_lost(); }

} // namespace

void x_connection_lost() {
    log::error("lumo::wall", "{}", lost_text);
    if (const auto& out = lost_out()) write_event(*out, Event::Error{lost_text});
    std::fflush(nullptr);
    ::_exit(1);
}

void install_x_connection_lost_handler(std::shared_ptr<EventOut> out) {
    lost_out() = std::move(out);
    XSetIOErrorHandler(&on_connection_lost);
}

} // namespace lumo::wall
