#pragma once
// Opening an address with the handler the desktop has registered for its scheme (for a web
// address, the user's default browser), through GIO's default-application lookup. The address
// travels as one whole argument of the handler's command line, never through a shell, and
// nothing waits for the handler.

#include "platform/sys/error.hpp"

#include <string_view>

namespace lumo::desktop {

// Fails with GIO's message when no handler is registered or it cannot be started.
Result<void> open_uri(std::string_view uri);

} // namespace lumo::desktop
