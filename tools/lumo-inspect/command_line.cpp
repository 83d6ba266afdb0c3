// lumo-inspect command LINE: reads one command line and prints the variant it names and the line
// our writer makes of it; a line the reader refuses gives its error text.

#include "tools/lumo-inspect/command.hpp"

#include "src/protocol/command.hpp"

namespace {

int run_command_line(inspect::Args args) {
    if (args.size() != 1) return inspect::usage({"command", "LINE", run_command_line});
    auto command = lumo::Command::deserialize(args[0]);
    if (!command) return inspect::fail(command.error().message());
    std::string line;
    if (auto written = command->serialize(line); !written) return inspect::fail(written.error().message());
    return inspect::print(inspect::Json{{"variant", command->index()}, {"line", line}});
}

const inspect::Registration command_line_registration("command", "LINE", run_command_line);

} // namespace
