/*
 * Turns lines read from a descriptor into commands for the event loop: the command itself travels
 * in the shared queue, while the proxy carries the wake-up and the final quit.
 */
#include "src/wall/stdin_reader.hpp"

#include "platform/sys/log.hpp"
#include "src/wall/command_intake.hpp"

namespace lumo::wall {

void stdin_reader(int fd, WallProxy proxy, std::shared_ptr<CommandQueue> queue, std::shared_ptr<EventOut> out) {
    LineReader lines(fd);
    while (auto line = lines.next()) {
        LineMeaning meaning = read_command_line(*line);
        if (std::holds_alternative<SkipLine>(meaning)) continue;
        if (std::holds_alternative<StopReading>(meaning)) break;
        if (const auto* bad = std::get_if<BadLine>(&meaning)) {
            log::warn("lumo::wall", "{}", bad->message);
            write_event(*out, Event::Error{bad->message});
            continue;
        }
        // Queued before the post, so that the loop finds the command when the wake-up arrives.
        queue->append(std::move(std::get<Command>(meaning)));
        // The loop is gone: nobody reads what follows.
        if (!proxy.post(CommandsPending{})) return;
    }
    proxy.post(Command(Command::Quit{}));
}

} // namespace lumo::wall
