#pragma once
// Driving a WebKitGTK page from a test on the main loop: turning the loop until something holds,
// and running a script in the page for its result.

#include <glib.h>
#include <webkit2/webkit2.h>

#include <string>

namespace lumo::frontend::webkit_script {

#if defined(__SANITIZE_ADDRESS__)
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

} // namespace lumo::frontend::webkit_script
