#include "src/commands/dispatch.hpp"

#include <fmt/format.h>

#include <exception>
#include <utility>

namespace lumo::commands {
namespace {

// Reads the arguments, runs the body and replies. Whatever escapes the body is its abnormal end:
// the page still gets its one answer.
void run(const CommandRow& row, Body body, ctl::App& app, Runtime& runtime, std::string_view args_json,
         std::string_view window, Reply& reply) {
    try {
        auto args = read_arguments(row, args_json);
        if (!args) return reply.reject(args.error().root());
        Call call{app, runtime, window};
        auto result = body(call, *args);
        if (!result) return reply.reject(result.error().root());
        reply.resolve(std::move(*result));
    } catch (...) {
        reply.reject(abnormal_end_text(std::current_exception()));
    }
}

} // namespace

std::string not_found_text(std::string_view name) { return fmt::format("Command {} not found", name); }

bool invoke(const std::shared_ptr<ctl::App>& app, Runtime& runtime, std::string_view name, std::string_view args_json,
            std::string_view window, Reply reply) {
    const CommandRow* row = find_command(name);
    const Body body = row ? find_body(row->name) : nullptr;
    if (!body) {
        reply.reject(not_found_text(name));
        return false;
    }
    dispatch(*row, body, app, runtime, args_json, window, std::move(reply));
    return true;
}

void dispatch(const CommandRow& row, Body body, const std::shared_ptr<ctl::App>& app, Runtime& runtime,
              std::string_view args_json, std::string_view window, Reply reply) {
    if (row.is_sync()) return run(row, body, *app, runtime, args_json, window, reply);
    // The task holds the application handle and its own copies of the texts: the host's buffers
    // are gone once invoke returns.
    const bool started = runtime.spawn([row, body, app, &runtime, args = std::string(args_json),
                                        window = std::string(window), reply]() mutable {
        run(row, body, *app, runtime, args, window, reply);
    });
    if (!started) reply.reject(abnormal_end_text("the run time has stopped"));
}

} // namespace lumo::commands
