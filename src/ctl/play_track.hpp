#pragma once
// Playing one track (a beatmap set with an optional difficulty and mods): its files are found
// in the path cache, else in the library of the current source, and the renderer gets a `load`
// with the settings the track is played with. The page hears of it through "wall://track".

#include "platform/sys/error.hpp"
#include "src/library/library.hpp"
#include "src/path_cache/cached_set.hpp"
#include "src/playlist/queue_entry.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumo::ctl {

class App;

inline constexpr std::string_view set_not_in_library_text = "谱面集不在曲库中(曲库可能已更新,请刷新)";
inline constexpr std::string_view no_lazer_data_dir_text = "未找到 osu!lazer 数据目录";
inline constexpr std::string_view blob_missing_prefix = "难度 blob 缺失(曲库可能已更新):";
inline constexpr std::string_view bad_key_prefix = "难度键无效:";

// Which way the track's files were found.
enum class TrackRoute { cache, library };

// Plays `track` from `start_ms`. The errors are the texts above, those of load_library and of
// sending; "难度键无效:{key}" when the difficulty key names no file of the set.
Result<void> play_track(App& app, const QueueEntry& track, float start_ms);
// The same, telling which way it went.
Result<TrackRoute> play_track_routed(App& app, const QueueEntry& track, float start_ms);

// Every difficulty of the set, in its order, with its .osu path: the store file under the
// osu!lazer data folder found now (empty without one), or the file in the osu!stable folder.
std::vector<CachedDiff> cached_diffs_of_set(const LibrarySet& set);

// What a play knows of the track for the playlist's entries of its set: empty texts and a
// length of 0 or less are unknown and leave an entry's own; `fallback_title` (the difficulty's
// name) goes only to an entry that has no title.
struct TrackTexts {
    std::string title;
    std::string fallback_title;
    std::string artist;
    double length_ms = 0.0;
};

// Records the track as the one playing (flag, settings, playlist), sends its `load` and tells
// the page. `key` is the difficulty played. A failed send emits nothing.
Result<void> load_track(App& app, const QueueEntry& track, std::string osu_path,
                        std::optional<std::vector<VFile>> manifest, const std::string& key, const TrackTexts& texts,
                        float start_ms);

// Whether a difficulty key from outside (the page, settings.json) names one file right inside
// a set folder: not empty, ".", "..", and without "/" or NUL. Joined as it stands, an absolute
// key or one with ".." would name any file on the disk.
bool is_plain_file_name(std::string_view key);

} // namespace lumo::ctl
