#include "src/ctl/play_toggle.hpp"

#include "src/ctl/app.hpp"
#include "src/ctl/play_track.hpp"
#include "src/ctl/renderer_process.hpp"

#include <mutex>

namespace lumo::ctl {
namespace {

enum class Loaded { nothing, playing, paused };

// From the last kept event: none (a renderer that never loaded, or a new one), `unloaded` and
// `exited` leave nothing loaded.
Loaded loaded_now(WallState& state) {
    std::lock_guard lock(state.last_event_lock);
    const auto& kept = state.last_event;
    if (!kept || kept->get_if<Event::Unloaded>() || kept->get_if<Event::Exited>()) return Loaded::nothing;
    const auto* status = kept->get_if<Event::Status>();
    return status != nullptr && status->playing ? Loaded::playing : Loaded::paused;
}

} // namespace

Result<void> toggle_play(App& app) {
    WallState& state = app.state();
    const Loaded loaded = loaded_now(state);
    if (loaded == Loaded::nothing) {
        std::optional<QueueEntry> entry;
        {
            std::lock_guard playlist_lock(state.playlist_lock);
            // With another source's track as the current entry the list on screen plays, from its start.
            entry = state.playlist.current_outside_order() ? state.playlist.step_forward() : state.playlist.current();
        }
        if (entry) return play_track(app, *entry, 0.0f);
        return send(app, Command{Command::Resume{}});
    }
    if (state.track_ended.exchange(false)) {
        // The renderer holds the ended track: back to its start, playing.
        if (auto sought = send(app, Command{Command::Seek{0.0f}}); !sought) return sought;
        return send(app, Command{Command::Resume{}});
    }
    return send(app, loaded == Loaded::playing ? Command{Command::Pause{}} : Command{Command::Resume{}});
}

} // namespace lumo::ctl
