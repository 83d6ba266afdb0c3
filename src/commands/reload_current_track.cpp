#include "src/commands/reload_current_track.hpp"

#include "src/ctl/app.hpp"
#include "src/ctl/play_track.hpp"
#include "src/ctl/renderer_process.hpp"

#include <cmath>
#include <mutex>

namespace lumo::commands {
namespace {

struct KeptPlace {
    float start = 0.0f;
    bool paused = false;
};

KeptPlace kept_place(ctl::WallState& state) {
    std::lock_guard lock(state.last_event_lock);
    if (!state.last_event) return {};
    const auto* status = state.last_event->get_if<Event::Status>();
    if (status == nullptr) return {};
    const bool paused = !status->playing;
    if (std::isnan(status->t_ms) || status->t_ms < 0.0f) return {0.0f, paused};
    return {status->t_ms, paused};
}

} // namespace

void reload_current_track(ctl::App& app) {
    auto& state = app.state();
    if (!state.playlist_track) return;
    const KeptPlace place = kept_place(state);

    QueueEntry track;
    {
        std::lock_guard lock(state.settings_lock);
        if (!state.settings.lazer_set) return;
        track.set_id = *state.settings.lazer_set;
        track.sha2 = state.settings.lazer_sha2;
    }
    {
        // Without the entry's mods the reload would play the track as another one: a switch of
        // monitor must not drop the user's mods.
        std::lock_guard lock(state.playlist_lock);
        const auto current = state.playlist.current();
        if (current && matches(*current, track.set_id, track.sha2)) {
            track.mods = current->mods;
            track.qid = current->qid;
        }
    }
    // A track the user paused comes back paused: the renderer starts every load playing.
    if (ctl::play_track(app, track, place.start) && place.paused) (void)ctl::send(app, Command(Command::Pause{}));
}

} // namespace lumo::commands
