/*
 * Hands a URI to GIO's default launcher and turns a GError into a Result.
 */
#include "platform/desktop/open_uri.hpp"

#include <gio/gio.h>

#include <string>

namespace lumo::desktop {

Result<void> open_uri(std::string_view uri) {
    // GIO needs a null-terminated string, which a view does not promise.
    const std::string text(uri);
    GError* error = nullptr;
    if (g_app_info_launch_default_for_uri(text.c_str(), nullptr, &error) == FALSE) {
        // Copied before the error is freed with its message.
        std::string message = error != nullptr && error->message != nullptr ? error->message : "unknown error";
        if (error != nullptr) g_error_free(error);
        return fail(std::move(message));
    }
    return {};
}

} // namespace lumo::desktop
