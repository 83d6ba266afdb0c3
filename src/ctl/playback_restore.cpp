#include "src/ctl/playback_restore.hpp"

#include "src/ctl/app.hpp"
#include "src/ctl/library_cache.hpp"
#include "src/ctl/play_settings.hpp"
#include "src/ctl/play_track.hpp"
#include "src/ctl/renderer_process.hpp"

namespace lumo::ctl {
namespace {

std::optional<QueueEntry> current_entry(App& app) {
    std::lock_guard playlist_lock(app.state().playlist_lock);
    return app.state().playlist.current();
}

// The saved library track: the playlist's current entry, else the track last loaded.
bool play_saved_track(App& app, const Settings& saved) {
    if (const auto entry = current_entry(app)) {
        if (play_track(app, *entry, 0.0f)) return true;
    } else if (saved.lazer_set) {
        QueueEntry last;
        last.set_id = *saved.lazer_set;
        last.sha2 = saved.lazer_sha2;
        if (play_track(app, last, 0.0f)) return true;
    }
    // A library load in the first attempt may have brought the playlist in line with the
    // library, so its current entry may be another one now.
    if (const auto entry = current_entry(app)) return play_track(app, *entry, 0.0f).has_value();
    return false;
}

// At start no library is held, and the saved track may have played from the path cache without
// one: the library is loaded now, after the play, so that its load takes another source's
// entries out of the play order before a track end or a step reaches them. That load leaves
// the list order; a shuffle is drawn again over what is left, the current entry kept.
void bring_in_line_with_library(App& app, const Settings& saved) {
    if (!load_library(app, saved.source, false)) return;
    if (saved.play_mode != PlayMode::random) return;
    std::lock_guard playlist_lock(app.state().playlist_lock);
    app.state().playlist.set_mode(PlayMode::random);
}

} // namespace

Result<void> play_path(App& app, const std::filesystem::path& path, std::optional<std::string> diff, float start_ms,
                       bool repeat) {
    app.state().playlist_track = false;
    PlaySettings settings = read_play_settings(app);
    if (repeat) settings.loop_playback = true;
    LoadTarget target;
    target.path = path.string();
    target.diff = std::move(diff);
    target.start = start_ms;
    return send(app, load_command(settings, std::move(target)));
}

Result<bool> restore_playback(App& app) {
    WallState& state = app.state();
    Settings saved;
    {
        std::lock_guard settings_lock(state.settings_lock);
        saved = state.settings;
    }

    if (saved.lazer_set || !saved.playlist.empty()) {
        // After a renderer restart the library is still held, and no load follows: the entries
        // of another source are kept out of the play order here.
        const SharedLibrary held = held_library(app, saved.source);
        {
            std::lock_guard playlist_lock(state.playlist_lock);
            state.playlist.restore(saved.playlist, saved.play_mode, saved.playlist_pos,
                                   held ? std::optional(std::span<const LibrarySet>(held->sets)) : std::nullopt);
            if (saved.lazer_set) state.playlist.find(*saved.lazer_set, saved.lazer_sha2);
        }
        const bool played = play_saved_track(app, saved);
        if (!held && !saved.playlist.empty()) bring_in_line_with_library(app, saved);
        if (played) return true;
        std::lock_guard settings_lock(state.settings_lock);
        state.settings.lazer_set.reset();
        state.settings.lazer_sha2.reset();
        (void)state.settings.save();  // a failure is logged
    }

    if (!saved.path) return false;
    if (auto sent = play_path(app, *saved.path, saved.diff); !sent) return std::unexpected(std::move(sent.error()));
    return true;
}

} // namespace lumo::ctl
