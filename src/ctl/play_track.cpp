#include "src/ctl/play_track.hpp"

#include "platform/sys/utf8.hpp"
#include "src/ctl/app.hpp"
#include "src/ctl/library_cache.hpp"
#include "src/ctl/play_settings.hpp"
#include "src/ctl/playlist_save.hpp"
#include "src/ctl/renderer_process.hpp"
#include "src/ctl/target_star.hpp"
#include "src/ctl/track_ref.hpp"
#include "src/lazer/data_dir.hpp"
#include "src/lazer/store.hpp"
#include "src/path_cache/path_cache.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace lumo::ctl {
namespace {

namespace fs = std::filesystem;

bool is_file(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

std::string path_text(const fs::path& path) { return utf8::make_valid(path.native()); }

std::optional<double> target_star(App& app) {
    std::lock_guard settings_lock(app.state().settings_lock);
    return app.state().settings.target_star;
}

// The track's own difficulty when the cache lists it, else the only one, else the target-star rule.
const CachedDiff* choose_cached(const CachedSet& set, const std::optional<std::string>& sha2,
                                std::optional<double> target) {
    if (sha2) {
        const auto own = std::ranges::find_if(set.diffs, [&](const CachedDiff& d) { return d.sha2 == *sha2; });
        if (own != set.diffs.end()) return &*own;
    }
    if (set.diffs.size() == 1) return &set.diffs.front();
    std::vector<double> stars;
    stars.reserve(set.diffs.size());
    for (const auto& d : set.diffs) stars.push_back(d.star);
    const auto picked = pick_by_target_star(stars, target);
    return picked ? &set.diffs[*picked] : nullptr;
}

std::optional<std::string> library_key(const LibrarySet& set, const std::optional<std::string>& sha2,
                                       std::optional<double> target) {
    if (sha2) return sha2;
    std::vector<double> stars;
    stars.reserve(set.beatmaps.size());
    for (const auto& b : set.beatmaps) stars.push_back(b.star_rating);
    const auto picked = pick_by_target_star(stars, target);
    if (!picked) return std::nullopt;
    return set.beatmaps[*picked].sha2;
}

Error bad_key(std::string_view key) { return Error(std::string(bad_key_prefix) + std::string(key)); }

struct SetFiles {
    fs::path osu;
    std::optional<std::vector<VFile>> manifest;
};

Result<SetFiles> files_of(const LibrarySet& set, const std::string& key) {
    if (!set.root) {
        const auto data_dir = lazer::find_data_dir();
        if (!data_dir) return fail(std::string(no_lazer_data_dir_text));
        // The store's own key check: only a key that is a store name can reach a store file.
        auto osu = lazer::store_file(*data_dir, key);
        if (!osu) return std::unexpected(bad_key(key));
        if (!is_file(*osu)) return fail(std::string(blob_missing_prefix) + path_text(*osu));
        return SetFiles{std::move(*osu), lazer::manifest_of_set(set.files, *data_dir)};
    }
    if (!is_plain_file_name(key)) return std::unexpected(bad_key(key));
    return SetFiles{fs::path(*set.root) / key, std::nullopt};
}

std::optional<TrackRoute> play_from_cache(App& app, const QueueEntry& track, float start_ms,
                                          std::optional<double> target, Result<void>& result) {
    const auto cached = path_cache::get(track.set_id);
    if (!cached) return std::nullopt;
    const CachedDiff* chosen = choose_cached(*cached, track.sha2, target);
    if (chosen == nullptr || !is_file(chosen->osu_path)) {
        path_cache::remove(track.set_id);
        return std::nullopt;
    }
    const TrackTexts texts{.title = track.title,
                           .fallback_title = chosen->name,
                           .artist = track.artist,
                           .length_ms = track.length_ms > 0.0 ? track.length_ms : chosen->length_ms};
    result = load_track(app, track, chosen->osu_path, cached->manifest, chosen->sha2, texts, start_ms);
    return TrackRoute::cache;
}

} // namespace

bool is_plain_file_name(std::string_view key) {
    return !key.empty() && key != "." && key != ".." && key.find('/') == std::string_view::npos &&
           key.find('\0') == std::string_view::npos;
}

std::vector<CachedDiff> cached_diffs_of_set(const LibrarySet& set) {
    std::optional<fs::path> data_dir;
    if (!set.root) data_dir = lazer::find_data_dir();
    std::vector<CachedDiff> diffs;
    diffs.reserve(set.beatmaps.size());
    for (const auto& b : set.beatmaps) {
        std::string osu_path;
        if (set.root) {
            osu_path = path_text(fs::path(*set.root) / b.sha2);
        } else if (data_dir) {
            if (const auto file = lazer::store_file(*data_dir, b.sha2)) osu_path = path_text(*file);
        }
        diffs.push_back({b.sha2, b.name, b.star_rating, b.length_ms, std::move(osu_path)});
    }
    return diffs;
}

Result<TrackRoute> play_track_routed(App& app, const QueueEntry& track, float start_ms) {
    const auto target = target_star(app);

    Result<void> cached_result;
    if (const auto route = play_from_cache(app, track, start_ms, target, cached_result)) {
        if (!cached_result) return std::unexpected(std::move(cached_result.error()));
        return *route;
    }

    std::string source;
    {
        std::lock_guard settings_lock(app.state().settings_lock);
        source = app.state().settings.source;
    }
    auto library = load_library(app, source, false);
    if (!library) return std::unexpected(std::move(library.error()));
    const auto& sets = (*library)->sets;
    const auto set = std::ranges::find_if(sets, [&](const LibrarySet& s) { return s.id == track.set_id; });
    if (set == sets.end()) return fail(std::string(set_not_in_library_text));

    const auto key = library_key(*set, track.sha2, target);
    if (!key) return std::unexpected(bad_key(""));
    auto files = files_of(*set, *key);
    if (!files) return std::unexpected(std::move(files.error()));
    if (is_file(files->osu)) path_cache::put(set->id, CachedSet{cached_diffs_of_set(*set), files->manifest});

    const auto beatmap = std::ranges::find_if(set->beatmaps, [&](const LibraryBeatmap& b) { return b.sha2 == *key; });
    const TrackTexts texts{.title = set->title_unicode.empty() ? set->title : set->title_unicode,
                           .fallback_title = {},
                           .artist = set->artist_unicode.empty() ? set->artist : set->artist_unicode,
                           .length_ms = beatmap == set->beatmaps.end() ? 0.0 : beatmap->length_ms};
    if (auto loaded = load_track(app, track, path_text(files->osu), std::move(files->manifest), *key, texts, start_ms);
        !loaded) {
        return std::unexpected(std::move(loaded.error()));
    }
    return TrackRoute::library;
}

Result<void> play_track(App& app, const QueueEntry& track, float start_ms) {
    auto route = play_track_routed(app, track, start_ms);
    if (!route) return std::unexpected(std::move(route.error()));
    return {};
}

Result<void> load_track(App& app, const QueueEntry& track, std::string osu_path,
                        std::optional<std::vector<VFile>> manifest, const std::string& key, const TrackTexts& texts,
                        float start_ms) {
    WallState& state = app.state();
    const PlaySettings settings = read_play_settings(app);

    state.playlist_track = true;
    {
        std::lock_guard settings_lock(state.settings_lock);
        // The track's own sha2, not the key resolved for it: a track without one is chosen by
        // the target-star rule again when it is restored.
        state.settings.lazer_set = track.set_id;
        state.settings.lazer_sha2 = track.sha2;
        (void)state.settings.save();  // a failure is logged
    }
    {
        std::lock_guard playlist_lock(state.playlist_lock);
        state.playlist.update_track_info(track.set_id, key, texts.title, texts.fallback_title, texts.artist,
                                         texts.length_ms);
    }
    persist_playlist(app);

    LoadTarget target;
    target.path = std::move(osu_path);
    target.manifest = std::move(manifest);
    target.mods = track.mods;
    target.start = start_ms;
    if (auto sent = send(app, load_command(settings, std::move(target))); !sent) return sent;
    // The page reads the title, artist, length and mods elsewhere: they go out empty.
    TrackRef ref;
    ref.set_id = track.set_id;
    ref.sha2 = key;
    ref.qid = track.qid;
    app.host().emit(track_host_event, to_json(ref));
    return {};
}

} // namespace lumo::ctl
