#pragma once
// Xlib's default error handler ends the process. A window destroyed by another client (the
// desktop restarting) makes SDL's next requests on it fail with BadWindow, which must not, so
// errors are logged and the process goes on.

namespace lumo::window {

// Installs the logging handler in place of whatever is set (SDL's own hands errors on to
// Xlib's default). Call after SDL's video system has started.
void install_x_error_handler();

} // namespace lumo::window
