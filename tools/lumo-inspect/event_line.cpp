// lumo-inspect event LINE: reads one event line and prints the variant it names and the line our
// writer makes of it; a line the reader refuses gives its error text.

#include "tools/lumo-inspect/command.hpp"

#include "src/protocol/event.hpp"

namespace {

int run_event_line(inspect::Args args) {
    if (args.size() != 1) return inspect::usage({"event", "LINE", run_event_line});
    auto event = lumo::Event::deserialize(args[0]);
    if (!event) return inspect::fail(event.error().message());
    std::string line;
    event->serialize(line);
    return inspect::print(inspect::Json{{"variant", event->index()}, {"line", line}});
}

const inspect::Registration event_line_registration("event", "LINE", run_event_line);

} // namespace
