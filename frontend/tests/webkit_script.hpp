#pragma once
// Driving a WebKitGTK page from a test on the main loop: turning the loop until something holds,
// running a script in the page for its result, and taking what the view shows as an image.

#include <cairo.h>
#include <glib.h>
#include <webkit2/webkit2.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace lumo::frontend::webkit_script {

#if defined(LUMO_SANITIZED)
inline constexpr guint wait_ms = 180000;
#else
inline constexpr guint wait_ms = 60000;
#endif

// Turns the main context until `done` holds or the time limit passes; false on the time limit.
template <class Done>
bool spin_until(Done done) {
    bool late = false;
    const guint timer = g_timeout_add(wait_ms, [](gpointer p) -> gboolean {
        *static_cast<bool*>(p) = true;
        return G_SOURCE_REMOVE;
    }, &late);
    while (!done() && !late) g_main_context_iteration(nullptr, TRUE);
    if (!late) g_source_remove(timer);
    return !late;
}

// Runs `body` as an async function in the page and gives its result as text ("error: …" when it
// threw, "timed out" when it never settled).
inline std::string run_js(WebKitWebView* view, const std::string& body) {
    struct Call {
        bool done = false;
        std::string text;
    } call;
    webkit_web_view_call_async_javascript_function(
        view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer p) {
            auto* c = static_cast<Call*>(p);
            GError* error = nullptr;
            JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
            if (value) {
                char* s = jsc_value_to_string(value);
                c->text = s ? s : "";
                g_free(s);
                g_object_unref(value);
            } else {
                c->text = std::string("error: ") + (error ? error->message : "?");
                g_clear_error(&error);
            }
            c->done = true;
        },
        &call);
    if (!spin_until([&] { return call.done; })) return "timed out";
    return call.text;
}

// What the view shows, as WebKit itself draws it (the window's frame left out).
class Snapshot {
public:
    explicit Snapshot(cairo_surface_t* surface) : surface_(surface, &cairo_surface_destroy) {
        if (surface_ && cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE) surface_.reset();
        if (surface_) cairo_surface_flush(surface);
    }
    bool ok() const { return surface_ != nullptr; }
    int width() const { return ok() ? cairo_image_surface_get_width(surface_.get()) : 0; }
    int height() const { return ok() ? cairo_image_surface_get_height(surface_.get()) : 0; }
    // {r, g, b} of a pixel; the page is opaque, so the premultiplied values are the colour.
    std::array<int, 3> rgb(int x, int y) const {
        const auto* row = cairo_image_surface_get_data(surface_.get()) + static_cast<std::ptrdiff_t>(y) * cairo_image_surface_get_stride(surface_.get());
        const std::uint32_t p = reinterpret_cast<const std::uint32_t*>(row)[x];
        return {static_cast<int>((p >> 16) & 0xff), static_cast<int>((p >> 8) & 0xff), static_cast<int>(p & 0xff)};
    }
    bool write_png(const std::filesystem::path& png) const {
        if (!ok()) return false;
        std::filesystem::create_directories(png.parent_path());
        return cairo_surface_write_to_png(surface_.get(), png.c_str()) == CAIRO_STATUS_SUCCESS;
    }

private:
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface_;
};

// The visible part of the view; not ok() when WebKit gave no image in time.
inline Snapshot snapshot(WebKitWebView* view) {
    struct Shot {
        bool done = false;
        cairo_surface_t* surface = nullptr;
    } shot;
    webkit_web_view_get_snapshot(
        view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer p) {
            auto* s = static_cast<Shot*>(p);
            s->surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
            s->done = true;
        },
        &shot);
    if (!spin_until([&] { return shot.done; })) return Snapshot(nullptr);
    return Snapshot(shot.surface);
}

} // namespace lumo::frontend::webkit_script
