#include "src/commands/playback_commands.hpp"

#include "src/commands/reply.hpp"
#include "src/commands/set_lookup.hpp"
#include "src/ctl/library_cache.hpp"
#include "src/ctl/play_track.hpp"
#include "src/ctl/playlist_save.hpp"
#include "src/ctl/renderer_process.hpp"

#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace lumo::commands {
namespace {

std::string source_of(ctl::WallState& state) {
    std::lock_guard settings_lock(state.settings_lock);
    return state.settings.source;
}

Result<std::string> replied_null(const Result<void>& done) {
    if (!done) return std::unexpected(done.error());
    return std::string(null_reply);
}

// After a change of entries: saved, then the current entry played again when it was changed.
Result<std::string> save_and_reload(Call& call, const std::optional<QueueEntry>& changed_current) {
    ctl::persist_playlist(call.app);
    if (!changed_current) return std::string(null_reply);
    return replied_null(reload_current_entry(call, *changed_current));
}

} // namespace

EntryTexts queue_entry_for_set(const LibrarySet& set, const std::optional<std::string>& sha2,
                               std::optional<double> target) {
    EntryTexts texts;
    texts.title = set.title_unicode.empty() ? set.title : set.title_unicode;
    texts.artist = set.artist_unicode.empty() ? set.artist : set.artist_unicode;
    if (const auto* diff = difficulty_shown(set, sha2, target)) texts.length_ms = diff->length_ms;
    return texts;
}

Result<void> reload_current_entry(Call& call, const QueueEntry& entry) {
    auto& state = call.app.state();
    float start_ms = 0.0f;
    bool playing = true;
    {
        std::lock_guard event_lock(state.last_event_lock);
        if (state.last_event) {
            if (const auto* status = state.last_event->get_if<Event::Status>()) {
                start_ms = status->t_ms;
                playing = status->playing;
            }
        }
    }
    if (auto played = play_on_pool(call, entry, start_ms); !played) return played;
    if (!playing) (void)ctl::send(call.app, Command::Pause{});
    return {};
}

Result<SharedLibrary> library_of_source(ctl::App& app) {
    const std::string source = source_of(app.state());
    return ctl::load_library(app, source, false);
}

Result<void> play_on_pool(Call& call, const QueueEntry& entry, float start_ms) {
    auto played = call.runtime.run_blocking([&] { return ctl::play_track(call.app, entry, start_ms); });
    if (!played) return std::unexpected(std::move(played.error()));
    return *played;
}

Result<std::string> skip_prev(Call& call, const Arguments&) {
    auto& state = call.app.state();
    std::optional<QueueEntry> entry;
    // A beatmap file restored by its path is not in the playlist: previous starts it over.
    if (state.playlist_track.load()) {
        std::lock_guard playlist_lock(state.playlist_lock);
        entry = state.playlist.step_back();
    }
    if (entry) return replied_null(play_on_pool(call, *entry, 0.0f));
    return replied_null(ctl::send(call.app, Command::Seek{0.0f}));
}

Result<std::string> skip_next(Call& call, const Arguments&) {
    // Also while a beatmap file restored by its path plays: the next button moves on to the
    // playlist, as the tray's next does, rather than doing nothing.
    auto& state = call.app.state();
    std::optional<QueueEntry> entry;
    {
        std::lock_guard playlist_lock(state.playlist_lock);
        entry = state.playlist.advance();
    }
    if (entry) return replied_null(play_on_pool(call, *entry, 0.0f));
    // Nothing next (empty, or one track looping): the track starts over and plays.
    if (auto sought = ctl::send(call.app, Command::Seek{0.0f}); !sought) return std::unexpected(sought.error());
    return replied_null(ctl::send(call.app, Command::Resume{}));
}

Result<std::string> playlist_set(Call& call, const Arguments& args) {
    const auto& mode_text = args.get<std::string>(0);
    const auto collection = args.optional<std::string>(1);
    const auto mode = parse_play_mode(mode_text);
    if (!mode) return fail(std::string(unknown_mode_prefix) + mode_text);
    auto& state = call.app.state();
    {
        std::lock_guard playlist_lock(state.playlist_lock);
        state.playlist.set_mode(*mode);
    }
    Result<void> saved;
    {
        std::lock_guard settings_lock(state.settings_lock);
        state.settings.play_mode = *mode;
        state.settings.collection = collection;
        saved = state.settings.save();
    }
    return replied_null(saved);
}

Result<std::string> library_play(Call& call, const Arguments& args) {
    QueueEntry on_demand;
    on_demand.set_id = args.get<std::string>(0);
    on_demand.sha2 = args.optional<std::string>(1);

    auto found = call.runtime.run_blocking([&]() -> Result<void> {
        const auto library = library_of_source(call.app);
        if (!library) return std::unexpected(library.error());
        if (!find_set(**library, on_demand.set_id)) return fail(std::string(set_not_found_text));
        return {};
    });
    if (!found) return std::unexpected(std::move(found.error()));
    if (!*found) return std::unexpected(std::move(found->error()));

    auto& state = call.app.state();
    {
        std::lock_guard playlist_lock(state.playlist_lock);
        if (state.playlist.find(on_demand.set_id, on_demand.sha2)) {
            const auto listed = state.playlist.current();
            on_demand.mods = listed->mods;
            if (listed->sha2) on_demand.sha2 = listed->sha2;
        }
    }
    ctl::persist_playlist(call.app);
    return replied_null(play_on_pool(call, on_demand, 0.0f));
}

Result<std::string> queue_set_diff(Call& call, const Arguments& args) {
    const auto& qids = args.get<std::vector<std::uint64_t>>(0);
    const auto target = args.optional<double>(1);
    auto& state = call.app.state();

    struct Outcome {
        std::size_t count = 0;
        std::optional<QueueEntry> changed_current;
    };
    auto outcome = call.runtime.run_blocking([&]() -> Result<Outcome> {
        const auto library = library_of_source(call.app);
        if (!library) return fail(std::string(library_not_ready_text));
        const SetIndex sets = index_sets_by_id(**library);

        std::lock_guard playlist_lock(state.playlist_lock);
        // The entries in the play order by qid, first of a qid kept: one pass, not one per qid.
        std::unordered_map<std::uint64_t, std::size_t> playable;
        const auto& entries = state.playlist.entries();
        for (const auto index : state.playlist.order()) playable.try_emplace(entries[index].qid, index);
        std::vector<Playlist::DifficultyChange> changes;
        changes.reserve(qids.size());
        for (const auto qid : qids) {
            const auto entry = playable.find(qid);
            if (entry == playable.end()) continue;
            const auto set = sets.find(entries[entry->second].set_id);
            if (set == sets.end()) continue;
            const auto* diff = difficulty_by_target(*set->second, target);
            if (!diff) continue;
            changes.push_back({qid, diff->sha2});
        }
        auto changed = state.playlist.set_difficulties(changes);
        return Outcome{changed.changed, std::move(changed.current)};
    });
    if (!outcome) return std::unexpected(std::move(outcome.error()));
    if (!*outcome) return std::unexpected(std::move(outcome->error()));
    if ((*outcome)->count == 0) return fail(std::string(nothing_to_set_text));
    return save_and_reload(call, (*outcome)->changed_current);
}

Result<std::string> queue_set_mods(Call& call, const Arguments& args) {
    const auto& qids = args.get<std::vector<std::uint64_t>>(0);
    const auto mods = args.get<std::uint32_t>(1);
    if (qids.empty()) return std::string(null_reply);
    auto& state = call.app.state();
    std::optional<QueueEntry> changed_current;
    {
        std::lock_guard playlist_lock(state.playlist_lock);
        changed_current = state.playlist.set_mods(qids, mods);
    }
    return save_and_reload(call, changed_current);
}

Result<std::string> queue_set_entry(Call& call, const Arguments& args) {
    const auto qid = args.get<std::uint64_t>(0);
    const auto mods = args.get<std::uint32_t>(1);
    // Stored as given: the play refuses a key that names no file of the set.
    const auto sha2 = args.optional<std::string>(2);
    auto& state = call.app.state();
    Playlist::DifficultyChanges changed;
    {
        std::lock_guard playlist_lock(state.playlist_lock);
        const Playlist::DifficultyChange change{qid, sha2};
        changed = state.playlist.set_difficulties({&change, 1});
        if (changed.changed != 0) changed.current = state.playlist.set_mods({&qid, 1}, mods);
    }
    if (changed.changed == 0) return fail(std::string(no_such_entry_text));
    return save_and_reload(call, changed.current);
}

} // namespace lumo::commands
