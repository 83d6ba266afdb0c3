#pragma once
// Where a command name from the page meets its body. The name is matched byte for byte against
// the command table; a sync body runs on the calling thread (the host's main thread) and has
// replied when invoke returns; an async one runs as a task of the run time, which reads the
// arguments, runs the body and replies. The dispatcher holds no lock and keeps no state.

#include "src/commands/arguments.hpp"
#include "src/commands/command_table.hpp"
#include "src/commands/reply.hpp"
#include "src/commands/runtime.hpp"
#include "src/ctl/app.hpp"

#include <memory>
#include <string>
#include <string_view>

namespace lumo::commands {

// What a body works with: the application handle, the run time (for its jobs) and the label of
// the window whose page made the call.
struct Call {
    ctl::App& app;
    Runtime& runtime;
    std::string_view window;
};

// A body replies JSON text, or fails with the text the page shows.
using Body = Result<std::string> (*)(Call& call, const Arguments& args);

// "Command {name} not found", the name as sent.
std::string not_found_text(std::string_view name);

// The body attached to a row of the table; none for a row whose body has not been written.
Body find_body(std::string_view name);

// What invoke does once the name has matched a row with a body: at once for a sync row, as a
// task for an async one. Tests run bodies of their own through it.
void dispatch(const CommandRow& row, Body body, const std::shared_ptr<ctl::App>& app, Runtime& runtime,
              std::string_view args_json, std::string_view window, Reply reply);

// Handles one invocation; false (and the reply rejected with the not-found text) for a name the
// table lacks or whose body is not attached yet.
bool invoke(const std::shared_ptr<ctl::App>& app, Runtime& runtime, std::string_view name, std::string_view args_json,
            std::string_view window, Reply reply);

} // namespace lumo::commands
