#include "platform/host/core.hpp"

#include "platform/host/bridge_message.hpp"
#include "platform/host/host_log.hpp"
#include "platform/sys/log.hpp"
#include "platform/sys/paths.hpp"

#include <nlohmann/json.hpp>

#include <mutex>
#include <system_error>

namespace lumo::host {

namespace {

constexpr std::string_view host_prefix = "host:";

std::optional<std::filesystem::path> resource_dir_of(std::optional<std::filesystem::path> program) {
    if (!program) {
        std::error_code ec;
        auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
        if (ec) return std::nullopt;
        program = std::move(self);
    }
    const auto bin = program->parent_path();
    if (bin.empty()) return std::nullopt;
    return bin.parent_path() / "share" / "lumo";
}

} // namespace

// What outlives the core: replies and events still in flight on other threads reach the loop
// through it, and find the core gone once it is.
struct Core::Life {
    std::mutex mutex;
    Core* core = nullptr;
    Backend* backend = nullptr;

    void post(std::function<void()> job) {
        const std::lock_guard lock(mutex);
        if (backend) backend->post(std::move(job));
    }
    Core* current() {
        const std::lock_guard lock(mutex);
        return core;
    }
};

Core::Core(HostConfig config, Backend& backend, std::optional<std::filesystem::path> program)
    : config_(std::move(config)), backend_(backend), resource_dir_(resource_dir_of(std::move(program))),
      life_(std::make_shared<Life>()) {
    life_->core = this;
    life_->backend = &backend_;
    backend_.attach(*this);
}

Core::~Core() {
    const std::lock_guard lock(life_->mutex);
    life_->core = nullptr;
    life_->backend = nullptr;
}

std::optional<std::filesystem::path> Core::data_dir() const { return sys::app_data_dir(); }

void Core::post(std::function<void()> job) { life_->post(std::move(job)); }

Result<int> Core::run(SetupFn setup, RunEventHandler on_run_event) {
    on_run_event_ = std::move(on_run_event);
    std::optional<Error> failure;
    backend_.run([&] {
        if (auto made = create_window(config_.main_window); !made) {
            failure = std::move(made.error());
            backend_.stop();
            return;
        }
        if (setup) {
            if (auto done = setup(*this); !done) {
                failure = std::move(done.error());
                backend_.stop();
                return;
            }
        }
        if (on_run_event_) on_run_event_(*this, RunEvent{RunEventKind::Ready, 0});
    });
    if (on_run_event_) on_run_event_(*this, RunEvent{RunEventKind::Exit, exit_code_});
    if (failure) return std::unexpected(std::move(*failure));
    return exit_code_;
}

void Core::request_exit(int code) {
    life_->post([life = life_, code] {
        if (Core* core = life->current()) core->exit_now(code);
    });
}

void Core::exit_now(int code) {
    if (exiting_) return;
    exiting_ = true;
    exit_code_ = code;
    if (on_run_event_) on_run_event_(*this, RunEvent{RunEventKind::ExitRequested, code});
    backend_.stop();
}

void Core::emit(std::string_view name, std::string_view payload_json) {
    life_->post([life = life_, name = std::string(name), payload = std::string(payload_json)] {
        if (Core* core = life->current()) core->deliver(name, payload);
    });
}

void Core::deliver(const std::string& name, const std::string& payload_json) {
    for (const auto& [label, listening] : listeners_) {
        if (!listening.names.contains(name)) continue;
        const PageRef page{label, listening.generation};
        if (backend_.current_page(label) != page) continue;
        backend_.deliver_event(page, name, payload_json.empty() ? std::string_view("null") : payload_json);
    }
}

Result<void> Core::create_window(const WindowSpec& spec) {
    if (backend_.has_window(spec.label)) return fail("window " + spec.label + " exists already");
    return backend_.create_window(spec);
}

void Core::page_started(const PageRef& page) { listeners_[page.label] = Listeners{page.generation, {}}; }

void Core::window_destroyed(std::string_view label) {
    if (const auto it = listeners_.find(label); it != listeners_.end()) listeners_.erase(it);
}

void Core::close_requested(std::string_view label) {
    CloseRequest request{std::string(label)};
    if (close_handler_) close_handler_(*this, request);
    if (!request.prevented) backend_.destroy_window(label);
}

void Core::page_message(const PageRef& page, std::string_view message, Respond respond) {
    auto call = read_bridge_message(message);
    if (!call) {
        if (!call.error().id) {
            log::warn(log_target, "page message dropped: {}", call.error().reason);
            return;
        }
        respond(reply_error(*call.error().id, refused_text));
        return;
    }
    // The answer may come from any thread; it is handed to the loop and given only while the
    // page that asked is still the one shown.
    auto answer = [life = life_, page, respond = std::move(respond), id = call->id,
                   cmd = call->cmd](bool ok, std::string text) mutable {
        std::string reply = ok ? reply_value(id, text) : reply_error(id, text);
        life->post([life, page, respond = std::move(respond), reply = std::move(reply), cmd = std::move(cmd)] {
            const std::lock_guard lock(life->mutex);
            if (!life->backend || life->backend->current_page(page.label) != page) {
                log::info(log_target, "reply to {} dropped: the page that asked is gone", cmd);
                return;
            }
            respond(reply);
        });
    };
    InvokeReply reply(call->cmd, std::move(answer));
    if (call->cmd.starts_with(host_prefix)) {
        host_call(page, call->cmd, call->args_json, std::move(reply));
        return;
    }
    if (!command_handler_) {
        reply.reject("Command " + call->cmd + " not found");
        return;
    }
    command_handler_(*this, Invocation{std::move(call->cmd), std::move(call->args_json), page.label}, std::move(reply));
}

void Core::host_call(const PageRef& page, const std::string& cmd, const std::string& args_json, InvokeReply reply) {
    const auto args = nlohmann::json::parse(args_json, nullptr, false);
    const auto text_arg = [&](const char* key) -> std::optional<std::string> {
        const auto it = args.find(key);
        if (it == args.end() || !it->is_string()) return std::nullopt;
        return it->get<std::string>();
    };
    if (cmd == "host:listen") {
        const auto event = text_arg("event");
        if (!event) return reply.reject(std::string(refused_text));
        auto& listening = listeners_[page.label];
        if (listening.generation != page.generation) listening = Listeners{page.generation, {}};
        listening.names.insert(*event);
        return reply.resolve("null");
    }
    if (cmd == "host:version") return reply.resolve(json_text(config_.version));
    if (cmd == "host:set_theme") {
        const auto mode = text_arg("mode");
        if (!mode) return reply.reject(std::string(refused_text));
        backend_.set_theme(page.label, *mode == "light" ? Theme::Light : Theme::Dark);
        return reply.resolve("null");
    }
    if (cmd == "host:open_file") {
        std::vector<FileFilter> filters;
        if (const auto it = args.find("filters"); it != args.end() && it->is_array()) {
            for (const auto& f : *it) {
                if (!f.is_object()) continue;
                FileFilter filter;
                if (const auto n = f.find("name"); n != f.end() && n->is_string()) filter.name = n->get<std::string>();
                if (const auto e = f.find("extensions"); e != f.end() && e->is_array())
                    for (const auto& x : *e)
                        if (x.is_string()) filter.extensions.push_back(x.get<std::string>());
                filters.push_back(std::move(filter));
            }
        }
        const auto chosen = backend_.open_file_dialog(page.label, text_arg("title").value_or(""), filters);
        return reply.resolve(chosen ? json_text(chosen->string()) : "null");
    }
    reply.reject("Command " + cmd + " not found");
}

} // namespace lumo::host
