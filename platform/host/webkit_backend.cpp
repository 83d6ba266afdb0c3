/*
 * Runs the program's pages in GTK windows with WebKit views and carries messages between them and
 * the core. Pages come from a table in memory, answered by serve under the program's own URI
 * scheme, and navigation elsewhere is refused. Page messages, load starts, close requests and
 * destroyed windows go to the attached BackendEvents; events for a page go back as script calls. A
 * new generation number at each load start lets events meant for an earlier page be dropped.
 * Signal handlers hold a raw pointer to the shared State, so the destructor disconnects them
 * first. Windows live in a map by label, and run, post and stop drive the main loop.
 */
#include "platform/host/webkit_backend.hpp"

#include "platform/host/file_dialogs.hpp"
#include "platform/host/host_log.hpp"
#include "platform/host/page_uri.hpp"
#include "platform/host/script_dialog.hpp"
#include "platform/sys/log.hpp"
#include "platform/sys/paths.hpp"

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

namespace lumo::host {

namespace {

// The script name under which pages reach the message handler. The signal detail in create_window
// spells it out again, and the two must stay equal.
constexpr const char* handler_name = "lumo";

// Lets unique_ptr give back one GObject reference. A GPtr takes over the reference it is built
// from and does not add one.
template <class T>
struct GUnref {
    void operator()(T* p) const {
        if (p) g_object_unref(p);
    }
};
template <class T>
using GPtr = std::unique_ptr<T, GUnref<T>>;

struct Window {
    WindowSpec spec;
    // The window and view pointers are borrowed: GTK owns the toplevel, and the window owns the
    // view as its child. Both end with gtk_widget_destroy.
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    // The reference is given back by on_destroy, or by the backend's destructor when that handler
    // has been disconnected.
    WebKitUserContentManager* content = nullptr;  // owned
    // Zero until the first load starts; current_page reads that as no page yet.
    std::uint64_t generation = 0;
    bool loading = false;
    // The frame's theme the page asked for while it was loading, applied once it has loaded.
    std::optional<Theme> held_theme;
};

} // namespace

// With a data home of /data and the identifier app this gives /data/app/webview. Without a data
// home there is no path. Nothing is created on disk here.
std::optional<std::filesystem::path> webview_data_dir(std::string_view identifier) {
    const auto home = sys::user_data_home();
    if (!home) return std::nullopt;
    return *home / std::string(identifier) / "webview";
}

struct WebKitBackend::State : std::enable_shared_from_this<WebKitBackend::State> {
    PageAssets assets;
    WebKitOptions options;
    // Null until attach; the signal handlers test it and skip the report while it is.
    BackendEvents* events = nullptr;
    // Declared after assets and so released before them, because the streams that serve hands out
    // point into those bytes.
    GPtr<WebKitWebContext> context;
    GPtr<GdkPixbuf> icon;  // the windows' icon; none when the table has no icon.png that decodes
    std::map<std::string, Window, std::less<>> windows;
    // One counter for all windows. If window a loads, then b, then a again, they get 1, 2 and 3,
    // so a reference to a's page 1 no longer matches.
    std::uint64_t next_generation = 0;
    GMainLoop* loop = nullptr;
    // Atomic because post reads it, and jobs may be posted from another thread than the loop's.
    std::atomic<bool> stopped{false};
    std::function<void(const PageRef&)> load_finished;

    Window* find(std::string_view label) {
        const auto it = windows.find(label);
        return it == windows.end() ? nullptr : &it->second;
    }
    Window* find_view(WebKitWebView* view) {
        for (auto& [_, w] : windows)
            if (w.view == view) return &w;
        return nullptr;
    }
};

namespace {

using State = WebKitBackend::State;

// Answers one request from the page table. A URI that gives no path and a path that is not in the
// table both end as an empty 404, which carries the same protective headers as a page.
void serve(WebKitURISchemeRequest* request, gpointer data) {
    auto* state = static_cast<State*>(data);
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    const auto path = page_path_of(uri ? uri : "", state->assets);
    const PageAsset* file = path ? state->assets.find(*path) : nullptr;
    static const char not_found[] = "";
    // The stream borrows the bytes without copying, hence no free function; the table has to stay
    // unchanged while WebKit reads from it.
    GPtr<GInputStream> body(file ? g_memory_input_stream_new_from_data(file->bytes.data(),
                                                                       static_cast<gssize>(file->bytes.size()), nullptr)
                                 : g_memory_input_stream_new_from_data(not_found, 0, nullptr));
    GPtr<WebKitURISchemeResponse> response(
        webkit_uri_scheme_response_new(body.get(), file ? static_cast<gint64>(file->bytes.size()) : 0));
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Security-Policy", state->assets.content_security_policy.c_str());
    soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
    soup_message_headers_append(headers, "Cache-Control", "no-store");
    // With headers of our own WebKit reads the type from them, not from the response's own field.
    soup_message_headers_append(headers, "Content-Type", file ? file->media_type.c_str() : "text/plain");
    // The response takes over the headers, so they are not freed here.
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);
    if (file) {
        webkit_uri_scheme_response_set_status(response.get(), 200, "OK");
        // WebKit takes this as the bare media type; the files are UTF-8, which is its default.
        const std::string type = file->media_type.substr(0, file->media_type.find(';'));
        webkit_uri_scheme_response_set_content_type(response.get(), type.c_str());
    } else {
        webkit_uri_scheme_response_set_status(response.get(), 404, "Not Found");
        webkit_uri_scheme_response_set_content_type(response.get(), "text/plain");
    }
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// One reply object kept alive until the core answers (or drops the answer).
struct ReplyHolder {
    WebKitScriptMessageReply* reply;
    GPtr<JSCContext> context;
    ReplyHolder(WebKitScriptMessageReply* r, JSCContext* c)
        : reply(webkit_script_message_reply_ref(r)), context(JSC_CONTEXT(g_object_ref(c))) {}
    // Not copyable, since the destructor gives back exactly the one reference taken in the
    // constructor. The callback shares the holder through a shared_ptr instead.
    ReplyHolder(const ReplyHolder&) = delete;
    ReplyHolder& operator=(const ReplyHolder&) = delete;
    ~ReplyHolder() { webkit_script_message_reply_unref(reply); }
};

// Passes a page's message to the core together with the generation current at its arrival, so that
// the core can tell which load sent it. Returning TRUE tells WebKit the message is handled, and
// the answer may follow later; FALSE leaves it unhandled when no window or no core is there.
gboolean on_script_message(WebKitUserContentManager* manager, JSCValue* value, WebKitScriptMessageReply* reply,
                           gpointer data) {
    auto* state = static_cast<State*>(data);
    Window* window = nullptr;
    for (auto& [_, w] : state->windows)
        if (w.content == manager) window = &w;
    if (!window || !state->events) return FALSE;
    const PageRef page{window->spec.label, window->generation};
    // The bridge sends text; anything else is no message of ours and is read as no JSON.
    std::string text;
    if (jsc_value_is_string(value)) {
        char* raw = jsc_value_to_string(value);
        text = raw ? raw : "";
        g_free(raw);
    }
    // The context from the value is borrowed, so the holder takes its own references to it and to
    // the reply before this handler returns.
    auto holder = std::make_shared<ReplyHolder>(reply, jsc_value_get_context(value));
    state->events->page_message(page, text, [holder](std::string reply_json) {
        JSCValue* answer = jsc_value_new_string(holder->context.get(), reply_json.c_str());
        webkit_script_message_reply_return_value(holder->reply, answer);
        g_object_unref(answer);
    });
    return TRUE;
}

// GTK's own dark variant: the window frame follows the page.
void apply_theme(Theme theme) {
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", theme == Theme::Dark, nullptr);
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto* state = static_cast<State*>(data);
    Window* window = state->find_view(view);
    if (!window) return;
    if (event == WEBKIT_LOAD_STARTED) {
        // The number changes before the core is told, so events for the previous page are already
        // stale when page_started runs.
        window->generation = ++state->next_generation;
        window->loading = true;
        if (state->events) state->events->page_started(PageRef{window->spec.label, window->generation});
    } else if (event == WEBKIT_LOAD_FINISHED) {
        window->loading = false;
        // The held theme's restyle comes after the load's end has been told.
        const auto held = std::exchange(window->held_theme, std::nullopt);
        if (state->load_finished) state->load_finished(PageRef{window->spec.label, window->generation});
        if (held) apply_theme(*held);
    }
}

// Lets a navigation through only if its URI maps to a page path. FALSE hands the decision to
// WebKit's default, which is also what happens to response decisions; TRUE means it was settled
// here by ignoring it.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data) {
    auto* state = static_cast<State*>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        log::warn(log_target, "page asked for a new window: refused");
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (page_path_of(uri ? uri : "", state->assets)) return FALSE;
    log::warn(log_target, "page navigation to {} refused", uri ? uri : "");
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

// Without a view to return, a script's request for a new window gets none.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

// WebKit's own dialogs, for what ours leave to it.
gboolean (*webkit_script_dialog)(WebKitWebView*, WebKitScriptDialog*) = nullptr;

// Offers the dialog to the program's own version first and falls back to WebKit's if that
// declines. The toplevel is checked because a view outside any window is its own toplevel and
// cannot be a parent.
gboolean on_script_dialog(WebKitWebView* view, WebKitScriptDialog* dialog) {
    GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
    if (show_script_dialog(dialog, GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr)) return TRUE;
    return webkit_script_dialog(view, dialog);
}

void page_view_class_init(gpointer klass, gpointer) {
    auto* view_class = WEBKIT_WEB_VIEW_CLASS(klass);
    // GObject has copied the parent's class into this one before the initialiser runs, so the slot
    // still holds WebKit's function. It has to be saved before it is replaced.
    webkit_script_dialog = view_class->script_dialog;
    view_class->script_dialog = &on_script_dialog;
}

// WebKit's view with the program's own script dialogs as the default of "script-dialog": being the
// default and no handler, they come after every handler connected to the signal, which may still
// answer a dialog instead.
GType page_view_type() {
    // A type name can be registered only once in a process; the static makes later calls return
    // the first result. The sizes are the parent's because the type adds no fields.
    static const GType type = g_type_register_static_simple(WEBKIT_TYPE_WEB_VIEW, "LumoPageView",
                                                            sizeof(WebKitWebViewClass), &page_view_class_init,
                                                            sizeof(WebKitWebView), nullptr, GTypeFlags{});
    return type;
}

// The page's icon.png is the program's icon, the one its tray item shows too.
GPtr<GdkPixbuf> program_icon(const PageAssets& assets) {
    const PageAsset* png = assets.find("/icon.png");
    if (!png) return nullptr;
    GPtr<GInputStream> bytes(
        g_memory_input_stream_new_from_data(png->bytes.data(), static_cast<gssize>(png->bytes.size()), nullptr));
    GError* error = nullptr;
    GPtr<GdkPixbuf> icon(gdk_pixbuf_new_from_stream(bytes.get(), nullptr, &error));
    if (!icon) {
        log::warn(log_target, "the page's icon.png does not decode: {}", error ? error->message : "?");
        g_clear_error(&error);
    }
    return icon;
}

// Returning TRUE stops GTK from destroying the window by itself. It stays open until
// destroy_window is called, even when no core is attached.
gboolean on_delete(GtkWidget* widget, GdkEvent*, gpointer data) {
    auto* state = static_cast<State*>(data);
    for (auto& [label, w] : state->windows) {
        if (w.window != widget) continue;
        // The core decides whether it goes; a copy, since destroying it erases the entry.
        const std::string name = label;
        if (state->events) state->events->close_requested(name);
        // The callback may have changed the map, so the iteration must not go on.
        break;
    }
    return TRUE;
}

// The one place where a window leaves the map while the backend lives, whoever destroyed it. The
// entry is erased before the core is told, so in window_destroyed has_window is already false and
// the label can be used again.
void on_destroy(GtkWidget* widget, gpointer data) {
    auto* state = static_cast<State*>(data);
    for (auto it = state->windows.begin(); it != state->windows.end(); ++it) {
        if (it->second.window != widget) continue;
        const std::string label = it->first;
        g_object_unref(it->second.content);
        state->windows.erase(it);
        if (state->events) state->events->window_destroyed(label);
        return;
    }
}

} // namespace

WebKitBackend::WebKitBackend(PageAssets assets, WebKitOptions options) : state_(std::make_shared<State>()) {
    state_->assets = std::move(assets);
    state_->options = std::move(options);
    state_->icon = program_icon(state_->assets);
    // With a data directory, storage persists there and the cache goes into its cache
    // subdirectory; without one, the session is ephemeral and is kept in memory only.
    GPtr<WebKitWebsiteDataManager> data;
    if (state_->options.data_dir) {
        const auto base = state_->options.data_dir->string();
        const auto cache = (*state_->options.data_dir / "cache").string();
        data.reset(webkit_website_data_manager_new("base-data-directory", base.c_str(), "base-cache-directory",
                                                   cache.c_str(), nullptr));
    } else {
        data.reset(webkit_website_data_manager_new_ephemeral());
    }
    state_->context.reset(webkit_web_context_new_with_website_data_manager(data.get()));
    webkit_web_context_register_uri_scheme(state_->context.get(), std::string(page_scheme).c_str(), &serve,
                                           state_.get(), nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(state_->context.get());
    // A secure scheme is treated like https, so the pages are not held back as insecure content.
    webkit_security_manager_register_uri_scheme_as_secure(security, std::string(page_scheme).c_str());
}

WebKitBackend::~WebKitBackend() {
    // The handlers are disconnected before each window is destroyed. Otherwise on_destroy would
    // report to the core while the backend is going; as it does not run, the content manager is
    // released here.
    auto windows = std::move(state_->windows);
    state_->windows.clear();
    for (auto& [_, w] : windows) {
        g_signal_handlers_disconnect_by_data(w.window, state_.get());
        g_signal_handlers_disconnect_by_data(w.view, state_.get());
        g_signal_handlers_disconnect_by_data(w.content, state_.get());
        gtk_widget_destroy(w.window);
        g_object_unref(w.content);
    }
    if (state_->loop) g_main_loop_unref(state_->loop);
}

// Keeps only the address, so the events object has to outlive the signals that use it.
void WebKitBackend::attach(BackendEvents& events) { state_->events = &events; }

// Builds the window around its view, enters it in the map and starts loading. Both checks come
// before any widget is made, so a failure leaves nothing behind. A page named index.html is looked
// up as /index.html.
Result<void> WebKitBackend::create_window(const WindowSpec& spec) {
    if (state_->find(spec.label)) return fail("window " + spec.label + " exists already");
    if (!state_->assets.find("/" + spec.page)) return fail("page " + spec.page + " is not in the page table");
    Window w;
    w.spec = spec;
    w.content = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler_with_reply(w.content, handler_name, nullptr);
    g_signal_connect(w.content, "script-message-with-reply-received::lumo", G_CALLBACK(on_script_message), state_.get());
    w.view = WEBKIT_WEB_VIEW(g_object_new(page_view_type(), "web-context", state_->context.get(),
                                          "user-content-manager", w.content, nullptr));
    WebKitSettings* settings = webkit_web_view_get_settings(w.view);
    webkit_settings_set_enable_developer_extras(settings, state_->options.developer_extras);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
    g_signal_connect(w.view, "load-changed", G_CALLBACK(on_load_changed), state_.get());
    g_signal_connect(w.view, "decide-policy", G_CALLBACK(on_decide_policy), state_.get());
    g_signal_connect(w.view, "create", G_CALLBACK(on_create), state_.get());

    w.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* window = GTK_WINDOW(w.window);
    gtk_window_set_title(window, spec.title.c_str());
    if (state_->icon) gtk_window_set_icon(window, state_->icon.get());
    gtk_window_set_default_size(window, spec.width, spec.height);
    GdkGeometry hints{};
    hints.min_width = spec.min_width;
    hints.min_height = spec.min_height;
    gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
    gtk_window_set_resizable(window, spec.resizable);
    if (spec.centred) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    gtk_container_add(GTK_CONTAINER(w.window), GTK_WIDGET(w.view));
    g_signal_connect(w.window, "delete-event", G_CALLBACK(on_delete), state_.get());
    g_signal_connect(w.window, "destroy", G_CALLBACK(on_destroy), state_.get());
    // Showing the toplevel does not show its children, so the view is shown here, even for a
    // window that starts hidden.
    gtk_widget_show(GTK_WIDGET(w.view));
    WebKitWebView* view = w.view;
    GtkWidget* top = w.window;
    // The entry must be in the map before the load starts, because on_load_changed finds the
    // window there and ignores a view it does not know.
    state_->windows.emplace(spec.label, std::move(w));
    webkit_web_view_load_uri(view, page_uri(spec.page).c_str());
    if (spec.visible) gtk_widget_show(top);
    return {};
}

bool WebKitBackend::has_window(std::string_view label) const { return state_->find(label) != nullptr; }

std::optional<PageRef> WebKitBackend::current_page(std::string_view label) const {
    const Window* w = state_->find(label);
    if (!w || w->generation == 0) return std::nullopt;
    return PageRef{w->spec.label, w->generation};
}

// An unknown label is ignored here and in the other window commands below.
void WebKitBackend::show_window(std::string_view label) {
    if (Window* w = state_->find(label)) gtk_widget_show(w->window);
}
void WebKitBackend::hide_window(std::string_view label) {
    if (Window* w = state_->find(label)) gtk_widget_hide(w->window);
}
void WebKitBackend::unminimise_window(std::string_view label) {
    if (Window* w = state_->find(label)) gtk_window_deiconify(GTK_WINDOW(w->window));
}
void WebKitBackend::minimise_window(std::string_view label) {
    if (Window* w = state_->find(label)) gtk_window_iconify(GTK_WINDOW(w->window));
}
void WebKitBackend::focus_window(std::string_view label) {
    if (Window* w = state_->find(label)) gtk_window_present(GTK_WINDOW(w->window));
}
void WebKitBackend::destroy_window(std::string_view label) {
    // The destroy signal runs on_destroy, which erases the entry, so w must not be used after this
    // call.
    if (Window* w = state_->find(label)) gtk_widget_destroy(w->window);
}

void WebKitBackend::set_theme(std::string_view label, Theme theme) {
    Window* w = state_->find(label);
    if (!w) return;
    // GTK restyles every widget for a new theme, holding the loop for tens of milliseconds; the
    // page asks for its theme as it starts, and its load would finish only behind that restyle.
    if (w->loading) {
        // A later request replaces an earlier one: light and then dark during one load applies
        // only dark.
        w->held_theme = theme;
        return;
    }
    apply_theme(theme);
}

// Calls the page's event function if the page is still the one meant. Name and payload travel as
// arguments and not as script text, so quotes in them need no escaping; the payload arrives as a
// string of JSON.
void WebKitBackend::deliver_event(const PageRef& page, std::string_view name, std::string_view payload_json) {
    Window* w = state_->find(page.label);
    // A page loaded as 3 and then reloaded as 4 gets nothing that was addressed to 3.
    if (!w || w->generation != page.generation) return;
    GVariantBuilder args;
    g_variant_builder_init(&args, G_VARIANT_TYPE("a{sv}"));
    // A string_view need not end in a zero byte, which the GLib calls rely on.
    const std::string n(name);
    const std::string p(payload_json);
    g_variant_builder_add(&args, "{sv}", "name", g_variant_new_string(n.c_str()));
    g_variant_builder_add(&args, "{sv}", "payload", g_variant_new_string(p.c_str()));
    static const char body[] = "window.lumoHost.__event(name, payload);";
    webkit_web_view_call_async_javascript_function(w->view, body, -1, g_variant_builder_end(&args), nullptr, nullptr,
                                                   nullptr, nullptr, nullptr);
}

// Blocks its caller until the dialog is answered, while the nested loop goes on handling other
// events and posted jobs. Callers must expect the backend's state to change during the call.
std::optional<std::filesystem::path> WebKitBackend::open_file_dialog(std::string_view label, std::string_view title,
                                                                     const std::vector<FileFilter>& filters) {
    Window* w = state_->find(label);
    GtkWindow* parent = w ? GTK_WINDOW(w->window) : nullptr;
    FileDialogs dialogs([parent] { return parent; });
    DialogRequest request{DialogKind::open, std::string(title), filters, {}};
    // The core answers the page once the dialog has; a nested loop keeps the windows alive.
    std::optional<std::filesystem::path> chosen;
    GMainLoop* nested = g_main_loop_new(nullptr, FALSE);
    dialogs.ask_async(request, [&](DialogAnswer answer) {
        // A failed dialog and one closed without a choice both leave chosen empty, so the caller
        // cannot tell them apart.
        if (answer && *answer) chosen = std::filesystem::path(**answer);
        g_main_loop_quit(nested);
    });
    g_main_loop_run(nested);
    g_main_loop_unref(nested);
    return chosen;
}

namespace {

gboolean run_job(gpointer data) {
    auto* job = static_cast<std::function<void()>*>(data);
    (*job)();
    return G_SOURCE_REMOVE;
}

// GLib calls this when the source is removed, whether the job ran or not, so the function object
// has one owner throughout.
void free_job(gpointer data) { delete static_cast<std::function<void()>*>(data); }

} // namespace

// Queues a job for the main loop; after stop it is dropped without being run. Default priority
// puts it ahead of GTK's redraws, and jobs of equal priority run in the order they were posted.
void WebKitBackend::post(std::function<void()> job) {
    if (state_->stopped.load()) return;
    g_idle_add_full(G_PRIORITY_DEFAULT, &run_job, new std::function<void()>(std::move(job)), &free_job);
}

// Blocks until stop. The flag is cleared first, or post would drop ready after an earlier stop;
// posting it makes it run inside the loop.
void WebKitBackend::run(std::function<void()> ready) {
    state_->stopped = false;
    if (!state_->loop) state_->loop = g_main_loop_new(nullptr, FALSE);
    post(std::move(ready));
    g_main_loop_run(state_->loop);
}

void WebKitBackend::stop() {
    state_->stopped = true;
    if (state_->loop) g_main_loop_quit(state_->loop);
}

void WebKitBackend::set_load_finished(std::function<void(const PageRef&)> observer) {
    state_->load_finished = std::move(observer);
}

// The pointer is lent without a reference and is good until the window is destroyed; the same
// holds for gtk_window.
void* WebKitBackend::web_view(std::string_view label) const {
    const Window* w = state_->find(label);
    return w ? w->view : nullptr;
}

void* WebKitBackend::gtk_window(std::string_view label) const {
    const Window* w = state_->find(label);
    return w ? w->window : nullptr;
}

} // namespace lumo::host
