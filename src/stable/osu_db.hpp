#pragma once
// osu!stable's beatmap database, osu!.db, read whole from its published layout: the header,
// every field of every beatmap record and the user's permissions. The layout changed by
// version; a version newer than any known reads with the newest layout.

#include "platform/sys/error.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumo::stable {

// Versions at which the layout changed.
inline constexpr std::int32_t osu_db_float_difficulty_version = 20140609; // AR..OD as f32, star ratings
inline constexpr std::int32_t osu_db_entry_size_from = 20160408;          // per-entry byte count ...
inline constexpr std::int32_t osu_db_entry_size_until = 20191106;         // ... up to (excluding) this
inline constexpr std::int32_t osu_db_f32_stars_version = 20250107;        // star ratings as f32

struct StarRating {
    std::int32_t mods = 0;
    double rating = 0; // an f32 widened from 20250107 on
    friend bool operator==(const StarRating&, const StarRating&) = default;
};

struct TimingPoint {
    double beat_length = 0; // milliseconds per beat; negative for an inherited point
    double offset = 0;      // milliseconds
    bool uninherited = false;
    friend bool operator==(const TimingPoint&, const TimingPoint&) = default;
};

// The game modes in the order of the star-rating lists and the grades.
enum class Mode : std::size_t { osu = 0, taiko = 1, ctb = 2, mania = 3 };

// One beatmap record; `Text` is std::string for a record that owns its texts, std::string_view
// for one read in passing (OsuDbBeatmapView).
template <class Text>
struct BasicOsuDbBeatmap {
    std::optional<std::int32_t> entry_size; // only for the versions that store it
    std::optional<Text> artist, artist_unicode, title, title_unicode, creator, difficulty, audio_file, md5,
        osu_file;
    std::uint8_t ranked_status = 0;
    std::uint16_t hit_circles = 0, sliders = 0, spinners = 0;
    std::int64_t modified_ticks = 0; // .NET ticks
    // Bytes widened below 20140609, else f32.
    float approach_rate = 0, circle_size = 0, hp_drain = 0, overall_difficulty = 0;
    double slider_velocity = 0;
    std::array<std::vector<StarRating>, 4> star_ratings; // by Mode; empty below 20140609
    std::int32_t drain_time_s = 0, total_time_ms = 0, preview_time_ms = 0;
    std::vector<TimingPoint> timing_points;
    std::int32_t beatmap_id = 0, beatmap_set_id = 0, thread_id = 0;
    std::array<std::uint8_t, 4> grades{}; // by Mode
    std::int16_t local_offset = 0;
    float stack_leniency = 0;
    std::uint8_t mode = 0;
    std::optional<Text> source, tags;
    std::int16_t online_offset = 0;
    std::optional<Text> title_font;
    bool unplayed = false;
    std::int64_t last_played_ticks = 0;
    bool osz2 = false;
    std::optional<Text> folder_name;
    std::int64_t last_checked_ticks = 0;
    bool ignore_sound = false, ignore_skin = false, disable_storyboard = false, disable_video = false,
         visual_override = false;
    std::optional<std::int16_t> old_unknown; // only below 20140609
    std::int32_t last_modified = 0;
    std::uint8_t mania_scroll_speed = 0;
    friend bool operator==(const BasicOsuDbBeatmap&, const BasicOsuDbBeatmap&) = default;
};

using OsuDbBeatmap = BasicOsuDbBeatmap<std::string>;
using OsuDbBeatmapView = BasicOsuDbBeatmap<std::string_view>;

struct OsuDb {
    std::int32_t version = 0;
    std::int32_t folder_count = 0;
    bool account_unlocked = false;
    std::int64_t unlock_ticks = 0;
    std::optional<std::string> player_name;
    std::vector<OsuDbBeatmap> beatmaps;
    std::int32_t user_permissions = 0;
    friend bool operator==(const OsuDb&, const OsuDb&) = default;
};

// Reads the whole file's bytes. Fails on any read past the end, a string length of more than
// 10 bytes or past the end, a count that is negative or could not fit in the bytes left, an
// unknown tag, an entry whose stored size disagrees with what it took, bytes after the
// permissions, or memory running out. Messages say what and where, e.g.
// "osu!.db ends inside beatmap 12 at byte 0x3A2F" (beatmaps counted from 0).
Result<OsuDb> read_osu_db(std::string_view bytes);

// The same read, with the same failures, handing each beatmap record to `each` as it is read
// instead of keeping it: its texts are views into `bytes` where they are valid UTF-8, the rest
// repaired copies, all valid until `each` returns. What `each` saw of a file that then fails
// is the caller's to drop. The header and the permissions come back, `beatmaps` empty.
Result<OsuDb> read_osu_db(std::string_view bytes, const std::function<void(const OsuDbBeatmapView&)>& each);

} // namespace lumo::stable
