#include "src/ctl/event_pump.hpp"

#include "platform/sys/utf8.hpp"
#include "src/ctl/app.hpp"
#include "src/ctl/line_reader.hpp"
#include "src/ctl/self_end.hpp"
#include "src/ctl/track_end.hpp"

#include <unistd.h>

#include <cerrno>
#include <string>

namespace lumo::ctl {
namespace {

bool describes_state(const Event& event) {
    return event.get_if<Event::Loaded>() || event.get_if<Event::Status>() || event.get_if<Event::Unloaded>() ||
           event.get_if<Event::Exited>();
}

void forward(App& app, const Event& event) {
    std::string payload;
    event.serialize(payload);
    app.host().emit(event_host_event, payload);
}

} // namespace

PumpStep handle_event_line(App& app, std::string_view line) {
    // A line that is not UTF-8 is dropped like any other line that is no event: the renderer
    // still runs, and ending here would leave its later `ended` lines unread.
    if (!utf8::is_valid(line)) return PumpStep::next_line;
    auto event = Event::deserialize(line);
    if (!event) return PumpStep::next_line;

    if (describes_state(*event)) {
        std::lock_guard lock(app.state().last_event_lock);
        app.state().last_event = *event;
    }
    // A new track, or the ended one playing again, is no end any more.
    const auto* status = event->get_if<Event::Status>();
    if (event->get_if<Event::Loaded>() || (status != nullptr && status->playing)) app.state().track_ended = false;
    if (event->get_if<Event::Ended>()) app.state().track_ended = !on_track_ended(app);
    forward(app, *event);
    return event->get_if<Event::Exited>() ? PumpStep::stop : PumpStep::next_line;
}

void event_pump(std::shared_ptr<App> app, sys::UniqueFd output, std::shared_ptr<std::atomic<bool>> output_ended,
                std::shared_ptr<std::atomic<bool>> stop_asked) {
    LineReader reader;
    char buffer[pump_buffer_size];
    bool stopped = false;
    while (!stopped) {
        const ssize_t n = ::read(output.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // The end of the output (or a read failure, handled alike).
            if (auto last = reader.finish()) handle_event_line(*app, *last);
            break;
        }
        reader.push(std::string_view(buffer, static_cast<std::size_t>(n)));
        while (auto line = reader.next()) {
            if (handle_event_line(*app, *line) == PumpStep::stop) {
                stopped = true;
                break;
            }
        }
    }
    output.reset();
    // Before the page hears `exited`: a command it sends in answer starts a new renderer.
    output_ended->store(true);
    SelfEndPlan plan;
    if (!stopped && !stop_asked->load()) plan = note_self_end(*app, output_ended);
    forward(*app, Event::Exited{});
    restart_after_self_end(*app, plan);
}

} // namespace lumo::ctl
