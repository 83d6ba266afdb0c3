/*
 * Turns an X protocol error into one warning in the log and lets the process carry on; the handler
 * is process-wide, so one install serves every display.
 */
#include "platform/window/x_errors.hpp"

#include "platform/sys/log.hpp"

#include <X11/Xlib.h>

namespace lumo::window {
namespace {

int log_x_error(Display* display, XErrorEvent* error) {
    char text[256] = {};
    XGetErrorText(display, error->error_code, text, sizeof text);
    log::warn("lumo::window", "X 错误: {} (请求 {}.{}, 资源 {:#x})", text, static_cast<int>(error->request_code),
              static_cast<int>(error->minor_code), static_cast<unsigned long>(error->resourceid));
    // Xlib ignores this value.
    return 0;
}

} // namespace

void install_x_error_handler() { XSetErrorHandler(&log_x_error); }

} // namespace lumo::window
