// lumo-inspect intake [FILE]: reads command lines as the renderer's standard-input reader does
// (standard input without FILE) and prints each line's meaning: the command written back, or
// the error its sender gets, or that it was skipped or ended the reading. Then what the loop
// hands to the command handler when all of them arrive in one burst: the runs of loads
// collapsed, with the number skipped, and the quit that the end of input posts.

#include "tools/lumo-inspect/command.hpp"

#include "src/wall/command_batch.hpp"
#include "src/wall/command_intake.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

using inspect::Json;

std::string written(const lumo::Command& command) {
    std::string line;
    if (auto ok = command.serialize(line); !ok) return "(" + ok.error().message() + ")";
    return line;
}

int run_intake(inspect::Args args) {
    if (args.size() > 1) return inspect::usage({"intake", "[FILE]", run_intake});
    int fd = STDIN_FILENO;
    if (args.size() == 1) {
        fd = ::open(args[0].c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return inspect::fail("cannot open " + args[0] + ": " + std::strerror(errno));
    }
    lumo::wall::LineReader reader(fd);
    Json lines = Json::array();
    std::vector<lumo::Command> queued;
    std::string end = "end of input";
    std::size_t number = 0;
    while (auto line = reader.next()) {
        ++number;
        auto meaning = lumo::wall::read_command_line(*line);
        Json entry{{"line", number}};
        if (std::holds_alternative<lumo::wall::SkipLine>(meaning)) {
            entry["skipped"] = true;
        } else if (std::holds_alternative<lumo::wall::StopReading>(meaning)) {
            entry["ends_reading"] = "not UTF-8";
            lines.push_back(entry);
            end = "not UTF-8";
            break;
        } else if (const auto* bad = std::get_if<lumo::wall::BadLine>(&meaning)) {
            entry["error"] = bad->message;
        } else {
            auto& command = std::get<lumo::Command>(meaning);
            entry["command"] = written(command);
            queued.push_back(std::move(command));
        }
        lines.push_back(entry);
    }
    if (fd != STDIN_FILENO) ::close(fd);

    const auto batch = lumo::wall::collapse_loads(std::move(queued));
    Json handled = Json::array();
    for (const auto& command : batch.commands) handled.push_back(written(command));
    handled.push_back(written(lumo::Command(lumo::Command::Quit{})));
    return inspect::print(Json{{"lines", lines}, {"ended_by", end}, {"skipped_loads", batch.skipped_loads},
                               {"handled", handled}});
}

const inspect::Registration intake_registration("intake", "[FILE]", run_intake);

} // namespace
