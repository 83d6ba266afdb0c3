#include "src/ctl/playlist_steps.hpp"

#include "src/ctl/app.hpp"
#include "src/ctl/play_track.hpp"
#include "src/ctl/playlist_save.hpp"

namespace lumo::ctl {
namespace {

Result<void> play_step(App& app, std::optional<QueueEntry> (Playlist::*step)()) {
    std::optional<QueueEntry> entry;
    {
        std::lock_guard playlist_lock(app.state().playlist_lock);
        entry = (app.state().playlist.*step)();
    }
    if (!entry) return {};
    persist_playlist(app);
    return play_track(app, *entry, 0.0f);
}

} // namespace

Result<void> next_track(App& app) { return play_step(app, &Playlist::step_forward); }

Result<void> prev_track(App& app) { return play_step(app, &Playlist::step_back); }

} // namespace lumo::ctl
