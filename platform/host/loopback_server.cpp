#include "platform/host/loopback_server.hpp"

#include "platform/host/bridge_message.hpp"
#include "platform/host/host_log.hpp"
#include "platform/host/loopback_event_stream.hpp"
#include "platform/host/loopback_request.hpp"
#include "platform/sys/log.hpp"

#include <libsoup/soup.h>
#include <nlohmann/json.hpp>
#include <sys/random.h>

#include <cstdio>

namespace lumo::host {
namespace {

constexpr std::string_view main_label = "main";

Result<std::string> new_token() {
    unsigned char bytes[16];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail("getrandom failed");
        }
        got += static_cast<std::size_t>(n);
    }
    std::string token;
    for (unsigned char b : bytes) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", b);
        token += hex;
    }
    return token;
}

std::optional<std::string_view> header(SoupMessageHeaders* headers, const char* name) {
    const char* value = soup_message_headers_get_one(headers, name);
    if (!value) return std::nullopt;
    return std::string_view(value);
}

void reply_status(SoupServerMessage* msg, int status) {
    soup_server_message_set_status(msg, static_cast<guint>(status), nullptr);
    soup_server_message_set_response(msg, "text/plain", SOUP_MEMORY_COPY, "", 0);
}

void reply_json(SoupServerMessage* msg, const std::string& json) {
    soup_server_message_set_status(msg, SOUP_STATUS_OK, nullptr);
    soup_message_headers_replace(soup_server_message_get_response_headers(msg), "Cache-Control", "no-store");
    soup_server_message_set_response(msg, "application/json", SOUP_MEMORY_COPY, json.data(), json.size());
}

const char* kind_name(const std::string& kind) { return kind.c_str(); }

// The request line and the header fields, as many bytes as they took on the wire (give or take
// the white space around each value, which the parser trims).
std::size_t header_block_bytes(SoupServerMessage* msg, std::string_view path) {
    std::size_t bytes = std::string_view(soup_server_message_get_method(msg)).size() + 1 + path.size() + 11;
    soup_message_headers_foreach(
        soup_server_message_get_request_headers(msg),
        [](const char* name, const char* value, gpointer total) {
            *static_cast<std::size_t*>(total) += std::string_view(name).size() + 2 + std::string_view(value).size() + 2;
        },
        &bytes);
    return bytes + 2;
}

std::string status_phrase(int status) {
    // libsoup names no 431.
    if (status == 431) return "Request Header Fields Too Large";
    return soup_status_get_phrase(static_cast<guint>(status));
}

} // namespace

void ScriptedDialogs::script(const std::string& kind, std::optional<std::string> answer) {
    const std::lock_guard lock(mutex_);
    answers_[kind].push_back(std::move(answer));
}

std::optional<std::string> ScriptedDialogs::ask(DialogAsk ask) {
    const std::lock_guard lock(mutex_);
    auto& queue = answers_[ask.kind];
    asked_.push_back(std::move(ask));
    if (queue.empty()) return std::nullopt;
    auto answer = std::move(queue.front());
    queue.pop_front();
    return answer;
}

std::vector<DialogAsk> ScriptedDialogs::asked() const {
    const std::lock_guard lock(mutex_);
    return asked_;
}

struct ModelWindow {
    WindowSpec spec;
    bool visible = false;
    bool minimised = false;
    bool focused = false;
    std::optional<Theme> theme;
    // 0 until a document is loaded.
    std::uint64_t generation = 0;
};

struct LoopbackServer::State {
    Options options;
    std::string token;
    std::uint16_t port = 0;
    GMainContext* context = nullptr;
    GMainLoop* loop = nullptr;
    SoupServer* server = nullptr;
    BackendEvents* events = nullptr;
    ScriptedDialogs dialogs;

    std::mutex post_mutex;
    bool stopped = false;

    std::map<std::string, ModelWindow, std::less<>> windows;
    std::uint64_t next_generation = 0;
    std::uint64_t next_serial = 0;

    struct Stream {
        std::uint64_t generation;
        EventBacklog backlog;
    };
    std::map<SoupServerMessage*, Stream> streams;
    struct Pending {
        std::uint64_t generation;
        std::uint64_t serial;
    };
    std::map<SoupServerMessage*, Pending> pending;

    // The connections the server waits on for a request (from its start, or from the end of the
    // last answer on a kept-alive connection, to the end of its body), each with the timer that
    // ends the wait. The map keeps a reference on each socket, so no address comes back as
    // another connection's while it is here.
    std::map<GSocket*, GSource*> waits;

    ~State() {
        if (server) {
            soup_server_disconnect(server);
            g_object_unref(server);
        }
        while (!waits.empty()) stop_waiting(waits.begin()->first);
        if (loop) g_main_loop_unref(loop);
        if (context) g_main_context_unref(context);
    }

    bool is_asset(std::string_view path) const { return options.assets && options.assets(path).has_value(); }

    std::expected<LoopbackTarget, LoopbackRefusal> check(SoupServerMessage* msg) const {
        SoupMessageHeaders* headers = soup_server_message_get_request_headers(msg);
        GUri* uri = soup_server_message_get_uri(msg);
        std::string path = g_uri_get_path(uri);
        if (g_uri_get_query(uri)) path += "?";
        LoopbackRequest request;
        request.method = soup_server_message_get_method(msg);
        request.path = path;
        request.host = header(headers, "Host");
        request.origin = header(headers, "Origin");
        request.content_type = header(headers, "Content-Type");
        const SoupEncoding encoding = soup_message_headers_get_encoding(headers);
        if (encoding == SOUP_ENCODING_CONTENT_LENGTH)
            request.content_length = static_cast<std::uint64_t>(soup_message_headers_get_content_length(headers));
        else if (encoding == SOUP_ENCODING_NONE)
            request.content_length = 0;
        request.header_bytes = header_block_bytes(msg, path);
        return check_loopback_request(request, token, port, [this](std::string_view p) { return is_asset(p); });
    }

    std::optional<PageRef> page_of(std::string_view label) const {
        const auto it = windows.find(label);
        if (it == windows.end() || it->second.generation == 0) return std::nullopt;
        return PageRef{it->first, it->second.generation};
    }

    // Ends whatever belonged to documents of the window that are no longer its current one.
    void end_old(std::uint64_t current_generation) {
        for (auto it = streams.begin(); it != streams.end();) {
            if (it->second.generation == current_generation) {
                ++it;
                continue;
            }
            SoupServerMessage* msg = it->first;
            it = streams.erase(it);
            soup_message_body_complete(soup_server_message_get_response_body(msg));
            soup_server_message_unpause(msg);
        }
        for (auto it = pending.begin(); it != pending.end();) {
            if (it->second.generation == current_generation) {
                ++it;
                continue;
            }
            SoupServerMessage* msg = it->first;
            it = pending.erase(it);
            reply_status(msg, SOUP_STATUS_GONE);
            soup_server_message_unpause(msg);
        }
    }

    void serve_asset(SoupServerMessage* msg, const std::string& name) {
        auto window = windows.find(main_label);
        if (window == windows.end()) return reply_status(msg, SOUP_STATUS_NOT_FOUND);
        const auto asset = options.assets(name);
        if (!asset) return reply_status(msg, SOUP_STATUS_NOT_FOUND);
        if (name == window->second.spec.page && std::string_view(soup_server_message_get_method(msg)) == "GET") {
            window->second.generation = ++next_generation;
            end_old(window->second.generation);
            if (events) events->page_started(PageRef{window->first, window->second.generation});
        }
        SoupMessageHeaders* out = soup_server_message_get_response_headers(msg);
        soup_message_headers_replace(out, "Content-Security-Policy", options.csp.c_str());
        soup_message_headers_replace(out, "Cache-Control", "no-store");
        soup_message_headers_replace(out, "X-Content-Type-Options", "nosniff");
        soup_server_message_set_status(msg, SOUP_STATUS_OK, nullptr);
        soup_server_message_set_response(msg, asset->content_type.c_str(), SOUP_MEMORY_COPY, asset->bytes.data(),
                                         asset->bytes.size());
    }

    static void on_invoke_finished(SoupServerMessage* msg, gpointer data) {
        static_cast<State*>(data)->pending.erase(msg);
    }

    void serve_invoke(SoupServerMessage* msg) {
        const auto page = page_of(main_label);
        if (!page) return reply_status(msg, SOUP_STATUS_NOT_FOUND);
        GBytes* bytes = soup_message_body_flatten(soup_server_message_get_request_body(msg));
        gsize size = 0;
        const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
        std::string message(data ? data : "", size);
        g_bytes_unref(bytes);
        // The core drops what it cannot answer; over HTTP every request still gets its end.
        if (auto call = read_bridge_message(message); !call && !call.error().id) {
            log::warn(log_target, "page message dropped: {}", call.error().reason);
            return reply_status(msg, SOUP_STATUS_BAD_REQUEST);
        }
        const std::uint64_t serial = ++next_serial;
        pending[msg] = Pending{page->generation, serial};
        g_signal_connect(msg, "finished", G_CALLBACK(on_invoke_finished), this);
        soup_server_message_pause(msg);
        events->page_message(*page, message, [this, msg, serial](std::string reply) {
            const auto it = pending.find(msg);
            if (it == pending.end() || it->second.serial != serial) return;
            pending.erase(it);
            reply_json(msg, reply);
            soup_server_message_unpause(msg);
        });
    }

    static void on_stream_wrote(SoupServerMessage* msg, guint size, gpointer data) {
        auto* state = static_cast<State*>(data);
        if (const auto it = state->streams.find(msg); it != state->streams.end()) it->second.backlog.written(size);
    }
    static void on_stream_finished(SoupServerMessage* msg, gpointer data) {
        static_cast<State*>(data)->streams.erase(msg);
    }

    void serve_events(SoupServerMessage* msg) {
        const auto page = page_of(main_label);
        if (!page) return reply_status(msg, SOUP_STATUS_NOT_FOUND);
        SoupMessageHeaders* out = soup_server_message_get_response_headers(msg);
        soup_message_headers_set_encoding(out, SOUP_ENCODING_CHUNKED);
        soup_message_headers_set_content_type(out, "text/event-stream", nullptr);
        soup_message_headers_replace(out, "Cache-Control", "no-store");
        // A stream the host ends is the end of its connection too.
        soup_message_headers_replace(out, "Connection", "close");
        soup_server_message_set_status(msg, SOUP_STATUS_OK, nullptr);
        SoupMessageBody* body = soup_server_message_get_response_body(msg);
        soup_message_body_set_accumulate(body, FALSE);
        Stream stream{page->generation, EventBacklog(options.event_backlog ? options.event_backlog : loopback_event_backlog)};
        // A first comment, so the reader sees the stream open before any event.
        static constexpr std::string_view hello = ": open\n\n";
        stream.backlog.queue(hello.size());
        streams.emplace(msg, std::move(stream));
        g_signal_connect(msg, "wrote-body-data", G_CALLBACK(on_stream_wrote), this);
        g_signal_connect(msg, "finished", G_CALLBACK(on_stream_finished), this);
        soup_message_body_append(body, SOUP_MEMORY_COPY, hello.data(), hello.size());
    }

    void deliver(const PageRef& page, std::string_view name, std::string_view payload) {
        if (page_of(page.label) != page) return;
        const std::string frame = sse_frame(name, payload);
        for (auto it = streams.begin(); it != streams.end();) {
            SoupServerMessage* msg = it->first;
            if (it->second.generation != page.generation) {
                ++it;
                continue;
            }
            if (!it->second.backlog.queue(frame.size())) {
                // A reader that does not read: cut it rather than keep its backlog.
                log::warn(log_target, "event stream cut: {} bytes unread", it->second.backlog.pending());
                it = streams.erase(it);
                if (GSocket* socket = soup_server_message_get_socket(msg)) g_socket_shutdown(socket, TRUE, TRUE, nullptr);
                soup_message_body_complete(soup_server_message_get_response_body(msg));
                soup_server_message_unpause(msg);
                continue;
            }
            soup_message_body_append(soup_server_message_get_response_body(msg), SOUP_MEMORY_COPY, frame.data(),
                                     frame.size());
            soup_server_message_unpause(msg);
            ++it;
        }
    }

    nlohmann::json window_json() const {
        const auto it = windows.find(main_label);
        if (it == windows.end()) return nullptr;
        const ModelWindow& w = it->second;
        nlohmann::json theme = nullptr;
        if (w.theme) theme = *w.theme == Theme::Light ? "light" : "dark";
        return {{"label", it->first},     {"visible", w.visible},        {"minimised", w.minimised},
                {"focused", w.focused},   {"title", w.spec.title},       {"width", w.spec.width},
                {"height", w.spec.height}, {"theme", theme},             {"generation", w.generation}};
    }

    void serve_control(SoupServerMessage* msg, const std::string& name) {
        std::string body_text;
        if (std::string_view(soup_server_message_get_method(msg)) == "POST") {
            GBytes* bytes = soup_message_body_flatten(soup_server_message_get_request_body(msg));
            gsize size = 0;
            const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
            body_text.assign(data ? data : "", size);
            g_bytes_unref(bytes);
        }
        const auto body = nlohmann::json::parse(body_text.empty() ? "null" : body_text, nullptr, false, true);
        if (body.is_discarded() || json_depth(body_text, max_message_depth) > max_message_depth)
            return reply_status(msg, SOUP_STATUS_BAD_REQUEST);
        if (name == "window") return reply_json(msg, json_text(window_json()));
        if (name == "close") {
            if (events && windows.contains(main_label)) events->close_requested(main_label);
            return reply_json(msg, "null");
        }
        if (name == "dialog") {
            if (!body.is_object()) return reply_status(msg, SOUP_STATUS_BAD_REQUEST);
            const auto kind = body.find("kind");
            const auto answer = body.find("answer");
            if (kind == body.end() || !kind->is_string() || answer == body.end() ||
                !(answer->is_string() || answer->is_null()))
                return reply_status(msg, SOUP_STATUS_BAD_REQUEST);
            const std::string k = kind->get<std::string>();
            if (k != "folder" && k != "open" && k != "save") return reply_status(msg, SOUP_STATUS_BAD_REQUEST);
            dialogs.script(k, answer->is_null() ? std::nullopt : std::optional(answer->get<std::string>()));
            return reply_json(msg, "null");
        }
        if (name == "dialogs") {
            nlohmann::json list = nlohmann::json::array();
            for (const auto& a : dialogs.asked()) {
                nlohmann::json filters = nlohmann::json::array();
                for (const auto& f : a.filters) filters.push_back({{"name", f.name}, {"extensions", f.extensions}});
                list.push_back({{"kind", kind_name(a.kind)},
                                {"title", a.title},
                                {"filters", filters},
                                {"proposedName", a.proposed_name}});
            }
            return reply_json(msg, json_text(list));
        }
        // tray, tray-click, tray-host, hold, release: the application's own handlers.
        std::string answer = options.on_control ? options.on_control(name, body_text.empty() ? "null" : body_text) : "";
        reply_json(msg, answer.empty() ? "null" : answer);
    }

    std::chrono::milliseconds idle_timeout() const {
        return options.idle_timeout.count() > 0 ? options.idle_timeout : loopback_idle_timeout;
    }

    struct IdleTimer {
        State* state;
        GSocket* socket;
    };

    // (Re)starts the wait of a connection for its request.
    void wait_for_request(GSocket* socket) {
        stop_waiting(socket);
        GSource* timer = g_timeout_source_new(static_cast<guint>(idle_timeout().count()));
        // Below the connections' own sources: when the request's bytes and the time-out are both
        // due in one turn of a busy loop, the bytes are read first.
        g_source_set_priority(timer, G_PRIORITY_LOW);
        g_source_set_callback(timer, &State::on_idle, new IdleTimer{this, socket},
                              [](gpointer data) { delete static_cast<IdleTimer*>(data); });
        g_source_attach(timer, context);
        waits.emplace(G_SOCKET(g_object_ref(socket)), timer);
    }

    void stop_waiting(GSocket* socket) {
        const auto it = waits.find(socket);
        if (it == waits.end()) return;
        GSource* timer = it->second;
        waits.erase(it);
        g_source_destroy(timer);
        g_source_unref(timer);
        g_object_unref(socket);
    }

    static gboolean on_idle(gpointer data) {
        // Destroying the timer frees `data`: take what it holds first.
        const IdleTimer timer = *static_cast<IdleTimer*>(data);
        if (!g_socket_is_closed(timer.socket)) {
            log::debug(log_target, "connection closed: no request within {} ms", timer.state->idle_timeout().count());
            // Both ways: the server's pending read ends and it lets the connection go.
            g_socket_shutdown(timer.socket, TRUE, TRUE, nullptr);
        }
        timer.state->stop_waiting(timer.socket);
        return G_SOURCE_REMOVE;
    }

    // One request of a connection: the server waits for it until its body is in; once it is
    // answered, the kept-alive connection waits for the next.
    struct Watched {
        State* state;
        GSocket* socket;
    };

    static void on_request_started(SoupServer*, SoupServerMessage* msg, gpointer data) {
        auto* state = static_cast<State*>(data);
        GSocket* socket = soup_server_message_get_socket(msg);
        if (!socket) return;
        state->wait_for_request(socket);
        auto* watched = new Watched{state, G_SOCKET(g_object_ref(socket))};
        g_object_set_data_full(G_OBJECT(msg), "lumo-watched", watched, [](gpointer p) {
            auto* w = static_cast<Watched*>(p);
            g_object_unref(w->socket);
            delete w;
        });
        g_signal_connect(msg, "got-body", G_CALLBACK(+[](SoupServerMessage*, gpointer p) {
                             auto* w = static_cast<Watched*>(p);
                             w->state->stop_waiting(w->socket);
                         }),
                         watched);
        g_signal_connect(msg, "finished", G_CALLBACK(+[](SoupServerMessage*, gpointer p) {
                             auto* w = static_cast<Watched*>(p);
                             if (!g_socket_is_closed(w->socket)) w->state->wait_for_request(w->socket);
                         }),
                         watched);
        g_signal_connect(msg, "disconnected", G_CALLBACK(+[](SoupServerMessage*, gpointer p) {
                             auto* w = static_cast<Watched*>(p);
                             w->state->stop_waiting(w->socket);
                         }),
                         watched);
    }

    static void early(SoupServer*, SoupServerMessage* msg, const char*, GHashTable*, gpointer data) {
        // Refused before the body is read, so that a refusal costs no memory and runs nothing:
        // the connection is taken from the server, answered and closed.
        auto* state = static_cast<State*>(data);
        auto target = state->check(msg);
        if (target) return;
        GIOStream* stream = soup_server_message_steal_connection(msg);
        if (!stream) return reply_status(msg, target.error().status);
        const std::string head = "HTTP/1.1 " + std::to_string(target.error().status) + " " +
                                 status_phrase(target.error().status) +
                                 "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        g_output_stream_write_all(g_io_stream_get_output_stream(stream), head.data(), head.size(), nullptr, nullptr,
                                  nullptr);
        g_io_stream_close(stream, nullptr, nullptr);
        g_object_unref(stream);
    }

    static void handle(SoupServer*, SoupServerMessage* msg, const char*, GHashTable*, gpointer data) {
        auto* state = static_cast<State*>(data);
        auto target = state->check(msg);
        if (!target) return reply_status(msg, target.error().status);
        switch (target->route) {
        case LoopbackRoute::asset: return state->serve_asset(msg, target->name);
        case LoopbackRoute::invoke: return state->serve_invoke(msg);
        case LoopbackRoute::events: return state->serve_events(msg);
        case LoopbackRoute::test_control: return state->serve_control(msg, target->name);
        }
    }
};

Result<std::unique_ptr<LoopbackServer>> LoopbackServer::start(Options options) {
    auto state = std::make_unique<State>();
    state->options = std::move(options);
    auto token = new_token();
    if (!token) return std::unexpected(token.error());
    state->token = std::move(*token);
    state->context = g_main_context_new();
    state->loop = g_main_loop_new(state->context, FALSE);

    // The server's sources belong to the context that is the thread's default while it listens.
    g_main_context_push_thread_default(state->context);
    state->server = soup_server_new("server-header", "", nullptr);
    soup_server_add_early_handler(state->server, nullptr, &State::early, state.get(), nullptr);
    soup_server_add_handler(state->server, nullptr, &State::handle, state.get(), nullptr);
    g_signal_connect(state->server, "request-started", G_CALLBACK(&State::on_request_started), state.get());
    // Our own socket, for a listen backlog that takes a burst of connections (GIO's default
    // of 10 makes the rest wait for SYN retries).
    GError* error = nullptr;
    bool listening = false;
    GSocket* socket = g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, &error);
    if (socket) {
        GSocketAddress* address = g_inet_socket_address_new_from_string("127.0.0.1", 0);
        g_socket_set_listen_backlog(socket, 512);
        listening = g_socket_bind(socket, address, FALSE, &error) && g_socket_listen(socket, &error) &&
                    soup_server_listen_socket(state->server, socket, static_cast<SoupServerListenOptions>(0), &error);
        g_object_unref(address);
        g_object_unref(socket);
    }
    g_main_context_pop_thread_default(state->context);
    if (!listening) {
        std::string text = error ? error->message : "unknown error";
        if (error) g_error_free(error);
        return fail("cannot listen on 127.0.0.1: " + text);
    }
    GSList* listeners = soup_server_get_listeners(state->server);
    for (GSList* l = listeners; l; l = l->next) {
        GSocketAddress* local = g_socket_get_local_address(G_SOCKET(l->data), nullptr);
        if (!local) continue;
        state->port = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(local));
        g_object_unref(local);
    }
    g_slist_free(listeners);
    if (state->port == 0) return fail("cannot tell the port the server listens on");
    return std::unique_ptr<LoopbackServer>(new LoopbackServer(std::move(state)));
}

LoopbackServer::LoopbackServer(std::unique_ptr<State> state) : state_(std::move(state)) {}
LoopbackServer::~LoopbackServer() = default;

std::uint16_t LoopbackServer::port() const { return state_->port; }
const std::string& LoopbackServer::token() const { return state_->token; }
std::string LoopbackServer::page_url() const {
    return "http://127.0.0.1:" + std::to_string(state_->port) + "/" + state_->token + "/index.html";
}
ScriptedDialogs& LoopbackServer::dialogs() { return state_->dialogs; }

void LoopbackServer::attach(BackendEvents& events) { state_->events = &events; }

Result<void> LoopbackServer::create_window(const WindowSpec& spec) {
    if (state_->windows.contains(spec.label)) return fail("window " + spec.label + " exists already");
    ModelWindow window;
    window.spec = spec;
    window.visible = spec.visible;
    state_->windows.emplace(spec.label, std::move(window));
    return {};
}

bool LoopbackServer::has_window(std::string_view label) const { return state_->windows.contains(label); }

std::optional<PageRef> LoopbackServer::current_page(std::string_view label) const { return state_->page_of(label); }

void LoopbackServer::show_window(std::string_view label) {
    if (auto it = state_->windows.find(label); it != state_->windows.end()) it->second.visible = true;
}
void LoopbackServer::hide_window(std::string_view label) {
    if (auto it = state_->windows.find(label); it != state_->windows.end()) it->second.visible = false;
}
void LoopbackServer::unminimise_window(std::string_view label) {
    if (auto it = state_->windows.find(label); it != state_->windows.end()) it->second.minimised = false;
}
void LoopbackServer::minimise_window(std::string_view label) {
    if (auto it = state_->windows.find(label); it != state_->windows.end()) it->second.minimised = true;
}
void LoopbackServer::focus_window(std::string_view label) {
    if (auto it = state_->windows.find(label); it != state_->windows.end()) it->second.focused = true;
}
void LoopbackServer::set_theme(std::string_view label, Theme theme) {
    if (auto it = state_->windows.find(label); it != state_->windows.end()) it->second.theme = theme;
}

void LoopbackServer::destroy_window(std::string_view label) {
    const auto it = state_->windows.find(label);
    if (it == state_->windows.end()) return;
    const std::string name = it->first;
    state_->windows.erase(it);
    // Generation 0 matches nothing that was served: every stream and pending call ends.
    state_->end_old(0);
    if (state_->events) state_->events->window_destroyed(name);
}

void LoopbackServer::deliver_event(const PageRef& page, std::string_view name, std::string_view payload_json) {
    state_->deliver(page, name, payload_json);
}

std::optional<std::filesystem::path> LoopbackServer::open_file_dialog(std::string_view, std::string_view title,
                                                                      const std::vector<FileFilter>& filters) {
    auto answer = state_->dialogs.ask(DialogAsk{"open", std::string(title), filters, {}});
    if (!answer) return std::nullopt;
    return std::filesystem::path(*answer);
}

void LoopbackServer::post(std::function<void()> job) {
    const std::lock_guard lock(state_->post_mutex);
    if (state_->stopped) return;
    using Job = std::function<void()>;
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(
        source,
        [](gpointer data) -> gboolean {
            (*static_cast<Job*>(data))();
            return G_SOURCE_REMOVE;
        },
        new Job(std::move(job)), [](gpointer data) { delete static_cast<Job*>(data); });
    g_source_attach(source, state_->context);
    g_source_unref(source);
}

void LoopbackServer::run(std::function<void()> ready) {
    g_main_context_push_thread_default(state_->context);
    if (ready) post(std::move(ready));
    g_main_loop_run(state_->loop);
    g_main_context_pop_thread_default(state_->context);
}

void LoopbackServer::stop() {
    {
        const std::lock_guard lock(state_->post_mutex);
        state_->stopped = true;
    }
    g_main_loop_quit(state_->loop);
}

} // namespace lumo::host
