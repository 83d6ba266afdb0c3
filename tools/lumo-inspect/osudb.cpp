// lumo-inspect osudb FILE [--limit N]: an osu!.db as the reader sees it, every field of the
// header and of the beatmap records (all, or the first N); absent strings are null.

#include "tools/lumo-inspect/command.hpp"

#include "src/stable/osu_db.hpp"

#include <charconv>

namespace {

using inspect::Json;
using inspect::optional_text;

// Turns one record into a JSON object whose keys follow the struct's field names. Values are
// copied through as read, with no rounding, unit change or filtering, so odd data in the database
// stays visible. run_osudb calls it once for each record it shows.
Json beatmap(const lumo::stable::OsuDbBeatmap& b) {
    Json out = Json::object();
    // An optional number: null keeps a missing size distinct from a size of zero.
    out["entry_size"] = b.entry_size ? Json(*b.entry_size) : Json(nullptr);
    out["artist"] = optional_text(b.artist);
    out["artist_unicode"] = optional_text(b.artist_unicode);
    out["title"] = optional_text(b.title);
    out["title_unicode"] = optional_text(b.title_unicode);
    out["creator"] = optional_text(b.creator);
    out["difficulty"] = optional_text(b.difficulty);
    out["audio_file"] = optional_text(b.audio_file);
    out["md5"] = optional_text(b.md5);
    out["osu_file"] = optional_text(b.osu_file);
    out["ranked_status"] = b.ranked_status;
    out["hit_circles"] = b.hit_circles;
    out["sliders"] = b.sliders;
    out["spinners"] = b.spinners;
    out["modified_ticks"] = b.modified_ticks;
    out["approach_rate"] = b.approach_rate;
    out["circle_size"] = b.circle_size;
    out["hp_drain"] = b.hp_drain;
    out["overall_difficulty"] = b.overall_difficulty;
    out["slider_velocity"] = b.slider_velocity;
    Json stars = Json::object();
    // The position of a name is the index into both star_ratings and grades, so "taiko" labels
    // element 1 of each. Reordering the names would mislabel both without any error.
    const char* modes[] = {"osu", "taiko", "ctb", "mania"};
    for (std::size_t m = 0; m < 4; ++m) {
        Json list = Json::array();
        // Each rating becomes a two-element array, mods first, in the order the record holds them.
        // A mods value that occurs twice is therefore printed twice, where an object keyed by mods
        // would keep one.
        for (const auto& pair : b.star_ratings[m]) list.push_back(Json::array({pair.mods, pair.rating}));
        stars[modes[m]] = std::move(list);
    }
    out["star_ratings"] = std::move(stars);
    out["drain_time_s"] = b.drain_time_s;
    out["total_time_ms"] = b.total_time_ms;
    out["preview_time_ms"] = b.preview_time_ms;
    Json points = Json::array();
    for (const auto& p : b.timing_points)
        points.push_back({{"beat_length", p.beat_length}, {"offset", p.offset}, {"uninherited", p.uninherited}});
    out["timing_points"] = std::move(points);
    out["beatmap_id"] = b.beatmap_id;
    out["beatmap_set_id"] = b.beatmap_set_id;
    out["thread_id"] = b.thread_id;
    Json grades = Json::object();
    for (std::size_t m = 0; m < 4; ++m) grades[modes[m]] = b.grades[m];
    out["grades"] = std::move(grades);
    out["local_offset"] = b.local_offset;
    out["stack_leniency"] = b.stack_leniency;
    out["mode"] = b.mode;
    out["source"] = optional_text(b.source);
    out["tags"] = optional_text(b.tags);
    out["online_offset"] = b.online_offset;
    out["title_font"] = optional_text(b.title_font);
    out["unplayed"] = b.unplayed;
    out["last_played_ticks"] = b.last_played_ticks;
    out["osz2"] = b.osz2;
    out["folder_name"] = optional_text(b.folder_name);
    out["last_checked_ticks"] = b.last_checked_ticks;
    out["ignore_sound"] = b.ignore_sound;
    out["ignore_skin"] = b.ignore_skin;
    out["disable_storyboard"] = b.disable_storyboard;
    out["disable_video"] = b.disable_video;
    out["visual_override"] = b.visual_override;
    // Null here means the record did not carry the field, as with entry_size.
    out["old_unknown"] = b.old_unknown ? Json(*b.old_unknown) : Json(nullptr);
    out["last_modified"] = b.last_modified;
    out["mania_scroll_speed"] = b.mania_scroll_speed;
    return out;
}

int run_osudb(inspect::Args args) {
    // The usage text needs a command to describe, and the registration object is declared only
    // after this function, so a local copy of the same name and argument text is kept. Change both
    // together.
    static const inspect::Command self{"osudb", "FILE [--limit N]", run_osudb};
    std::optional<std::string> file;
    std::optional<std::size_t> limit;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // A "--limit" with nothing after it fails this test, is refused as a file name because of
        // its dashes, and ends in the usage message.
        if (args[i] == "--limit" && i + 1 < args.size()) {
            std::size_t n = 0;
            const auto& value = args[++i];
            auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
            // Both checks are needed: ec catches text with no leading digits, a minus sign or a
            // number too large for size_t, and the end pointer catches trailing characters. "10"
            // gives 10, while "10x" parses as 10 but stops early and is rejected. A repeated
            // --limit overrides the earlier one.
            if (ec != std::errc() || end != value.data() + value.size()) return inspect::usage(self);
            limit = n;
        } else if (!file && !args[i].starts_with("--")) {
            file = args[i];
        } else {
            return inspect::usage(self);
        }
    }
    if (!file) return inspect::usage(self);
    std::string bytes, error;
    if (!inspect::read_file(*file, bytes, error)) return inspect::fail(error);
    auto db = lumo::stable::read_osu_db(bytes);
    if (!db) return inspect::fail(db.error().message());

    Json out = Json::object();
    out["version"] = db->version;
    out["folder_count"] = db->folder_count;
    out["account_unlocked"] = db->account_unlocked;
    out["unlock_ticks"] = db->unlock_ticks;
    out["player_name"] = optional_text(db->player_name);
    // The full number of records, not the number shown, so a limited listing can be told from a
    // short database.
    out["beatmap_count"] = db->beatmaps.size();
    out["user_permissions"] = db->user_permissions;
    Json beatmaps = Json::array();
    // Without a limit the fallback is the full size; a limit above it is clamped, keeping the
    // index below in range. With 5 records, --limit 10 shows 5, --limit 2 shows 2 and --limit 0
    // leaves an empty array.
    const std::size_t shown = std::min(db->beatmaps.size(), limit.value_or(db->beatmaps.size()));
    for (std::size_t i = 0; i < shown; ++i) beatmaps.push_back(beatmap(db->beatmaps[i]));
    out["beatmaps"] = std::move(beatmaps);
    return inspect::print(out);
}

const inspect::Registration osudb_registration{"osudb", "FILE [--limit N]", run_osudb};

} // namespace
