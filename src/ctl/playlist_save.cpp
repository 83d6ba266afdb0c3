#include "src/ctl/playlist_save.hpp"

#include "src/ctl/app.hpp"

namespace lumo::ctl {

void persist_playlist(App& app) {
    WallState& state = app.state();
    std::vector<SavedTrack> saved;
    std::uint64_t pos = 0;
    {
        std::lock_guard playlist_lock(state.playlist_lock);
        saved = state.playlist.to_saved();
        // The current entry's place in the list, not in the play order: restoring rebuilds the
        // order as the list itself, so a place in a shuffle (or in an order without the entries
        // the library lacked) would make another entry current after a restart.
        pos = state.playlist.saved_pos();
    }
    std::lock_guard settings_lock(state.settings_lock);
    state.settings.playlist = std::move(saved);
    state.settings.playlist_pos = pos;
    // A failure is logged; the playlist in memory goes on, and the next save writes it.
    (void)state.settings.save();
}

} // namespace lumo::ctl
