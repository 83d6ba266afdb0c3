#include "src/ctl/track_place.hpp"

#include "src/ctl/app.hpp"
#include "src/ctl/play_track.hpp"
#include "src/ctl/renderer_process.hpp"

#include <cmath>
#include <mutex>

namespace lumo::ctl {

TrackPlace kept_place(WallState& state) {
    std::lock_guard lock(state.last_event_lock);
    return place_of(state.last_event);
}

TrackPlace place_of(const std::optional<Event>& kept) {
    const auto* status = kept ? kept->get_if<Event::Status>() : nullptr;
    if (status == nullptr) return {};
    const bool paused = !status->playing;
    if (std::isnan(status->t_ms) || status->t_ms < 0.0f) return {0.0f, paused};
    return {status->t_ms, paused};
}

bool replay_library_track(App& app, TrackPlace place) {
    auto& state = app.state();
    if (!state.playlist_track) return false;
    QueueEntry track;
    {
        std::lock_guard lock(state.settings_lock);
        if (!state.settings.lazer_set) return false;
        track.set_id = *state.settings.lazer_set;
        track.sha2 = state.settings.lazer_sha2;
    }
    {
        // Without the entry's mods the track would play as another one: a reload must not drop
        // the user's mods.
        std::lock_guard lock(state.playlist_lock);
        const auto current = state.playlist.current();
        if (current && matches(*current, track.set_id, track.sha2)) {
            track.mods = current->mods;
            track.qid = current->qid;
        }
    }
    // The renderer starts every load playing: a track the user paused is paused again after it.
    if (play_track(app, track, place.start) && place.paused) (void)send(app, Command(Command::Pause{}));
    return true;
}

} // namespace lumo::ctl
