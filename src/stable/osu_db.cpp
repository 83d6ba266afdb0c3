#include "src/stable/osu_db.hpp"

#include "platform/sys/utf8.hpp"
#include "src/stable/db_cursor.hpp"

#include <fmt/format.h>

#include <deque>
#include <new>

namespace lumo::stable {

namespace {

constexpr std::string_view osu_db_name = "osu!.db";
constexpr std::size_t timing_point_bytes = 8 + 8 + 1;

// Early return of a failed read inside the record readers.
#define LUMO_READ(target, expr)                              \
    do {                                                     \
        auto read_ = (expr);                                 \
        if (!read_) return std::unexpected(read_.error());   \
        target = std::move(*read_);                          \
    } while (0)
#define LUMO_CHECK(expr)                                     \
    do {                                                     \
        auto read_ = (expr);                                 \
        if (!read_) return std::unexpected(read_.error());   \
    } while (0)

bool has_entry_size(std::int32_t version) {
    return version >= osu_db_entry_size_from && version < osu_db_entry_size_until;
}
bool has_float_difficulty(std::int32_t version) { return version >= osu_db_float_difficulty_version; }
bool has_f32_stars(std::int32_t version) { return version >= osu_db_f32_stars_version; }

std::size_t star_pair_bytes(std::int32_t version) { return 1 + 4 + 1 + (has_f32_stars(version) ? 4 : 8); }

// The fewest bytes a beatmap record of this version takes (every string absent, every list
// empty), so that a beatmap count can be checked before anything is reserved.
std::size_t min_beatmap_bytes(std::int32_t version) {
    std::size_t n = 9;                                  // nine strings
    n += 1 + 3 * 2 + 8;                                 // status, object counts, modified
    n += has_float_difficulty(version) ? 4 * 4 : 4;     // AR, CS, HP, OD
    n += 8;                                             // slider velocity
    if (has_float_difficulty(version)) n += 4 * 4;      // star-rating counts
    n += 3 * 4 + 4;                                     // times, timing point count
    n += 3 * 4 + 4 + 2 + 4 + 1;                         // IDs, grades, offset, stack leniency, mode
    n += 2 + 2 + 1 + 1 + 8 + 1 + 1 + 8 + 5;             // source .. visual override
    if (!has_float_difficulty(version)) n += 2;         // the old i16
    n += 4 + 1;                                         // last modified, scroll speed
    if (has_entry_size(version)) n += 4;
    return n;
}

Result<float> difficulty_value(DbCursor& in, std::int32_t version) {
    if (has_float_difficulty(version)) return in.f32();
    auto byte = in.u8();
    if (!byte) return std::unexpected(byte.error());
    return static_cast<float>(*byte);
}

// The lists are read into the record's own, so that a record read over and over in passing
// keeps their room.
Result<void> star_ratings(DbCursor& in, std::int32_t version, std::vector<StarRating>& out) {
    auto n = in.count("star rating", star_pair_bytes(version));
    if (!n) return std::unexpected(n.error());
    out.clear();
    out.reserve(*n);
    for (std::size_t i = 0; i < *n; ++i) {
        StarRating pair;
        const std::size_t at = in.position();
        std::uint8_t tag = 0;
        LUMO_READ(tag, in.u8());
        if (tag != 0x08) return in.refuse(fmt::format("unknown star-rating mods tag 0x{:02X}", tag), at);
        LUMO_READ(pair.mods, in.i32());
        const std::size_t rating_at = in.position();
        LUMO_READ(tag, in.u8());
        if (has_f32_stars(version)) {
            if (tag != 0x0c) return in.refuse(fmt::format("unknown star-rating value tag 0x{:02X}", tag), rating_at);
            float rating = 0;
            LUMO_READ(rating, in.f32());
            pair.rating = rating;
        } else {
            if (tag != 0x0d) return in.refuse(fmt::format("unknown star-rating value tag 0x{:02X}", tag), rating_at);
            LUMO_READ(pair.rating, in.f64());
        }
        out.push_back(pair);
    }
    return {};
}

Result<void> timing_points(DbCursor& in, std::vector<TimingPoint>& out) {
    auto n = in.count("timing point", timing_point_bytes);
    if (!n) return std::unexpected(n.error());
    out.clear();
    out.reserve(*n);
    for (std::size_t i = 0; i < *n; ++i) {
        TimingPoint point;
        LUMO_READ(point.beat_length, in.f64());
        LUMO_READ(point.offset, in.f64());
        LUMO_READ(point.uninherited, in.boolean());
        out.push_back(point);
    }
    return {};
}

// The texts of a record that keeps them: each its own string.
struct OwnedTexts {
    Result<void> read(DbCursor& in, std::optional<std::string>& out) {
        LUMO_READ(out, in.string());
        return {};
    }
};

// The texts of a record read in passing: views into the file's bytes, and repaired copies of
// the few that are not valid UTF-8, kept until the next record.
struct PassingTexts {
    Result<void> read(DbCursor& in, std::optional<std::string_view>& out) {
        LUMO_READ(out, in.string_bytes());
        if (out && !utf8::is_valid(*out)) out = repaired.emplace_back(utf8::make_valid(*out));
        return {};
    }
    std::deque<std::string> repaired;  // a deque: a new copy leaves the earlier ones in place
};

// Reads one record into `b`: a default one in place in the list, so that the large record is
// not moved on its way there, or the one record read in passing. Every field but the lists
// the version does not have is written.
template <class Text, class Texts>
Result<void> read_beatmap(DbCursor& in, std::int32_t version, BasicOsuDbBeatmap<Text>& b, Texts& texts) {
    const std::size_t start = in.position();
    std::size_t body_start = start;
    if (has_entry_size(version)) {
        std::int32_t size = 0;
        LUMO_READ(size, in.i32());
        if (size < 0 || static_cast<std::size_t>(size) > in.left())
            return in.refuse(fmt::format("entry size {} passes the {} bytes left", size, in.left()), start);
        b.entry_size = size;
        body_start = in.position();
    }
    for (auto* text : {&b.artist, &b.artist_unicode, &b.title, &b.title_unicode, &b.creator, &b.difficulty,
                       &b.audio_file, &b.md5, &b.osu_file})
        LUMO_CHECK(texts.read(in, *text));
    LUMO_READ(b.ranked_status, in.u8());
    std::int16_t objects = 0;
    LUMO_READ(objects, in.i16());
    b.hit_circles = static_cast<std::uint16_t>(objects);
    LUMO_READ(objects, in.i16());
    b.sliders = static_cast<std::uint16_t>(objects);
    LUMO_READ(objects, in.i16());
    b.spinners = static_cast<std::uint16_t>(objects);
    LUMO_READ(b.modified_ticks, in.i64());
    for (auto* value : {&b.approach_rate, &b.circle_size, &b.hp_drain, &b.overall_difficulty})
        LUMO_READ(*value, difficulty_value(in, version));
    LUMO_READ(b.slider_velocity, in.f64());
    if (has_float_difficulty(version))
        for (auto& list : b.star_ratings) LUMO_CHECK(star_ratings(in, version, list));
    LUMO_READ(b.drain_time_s, in.i32());
    LUMO_READ(b.total_time_ms, in.i32());
    LUMO_READ(b.preview_time_ms, in.i32());
    LUMO_CHECK(timing_points(in, b.timing_points));
    LUMO_READ(b.beatmap_id, in.i32());
    LUMO_READ(b.beatmap_set_id, in.i32());
    LUMO_READ(b.thread_id, in.i32());
    for (auto& grade : b.grades) LUMO_READ(grade, in.u8());
    LUMO_READ(b.local_offset, in.i16());
    LUMO_READ(b.stack_leniency, in.f32());
    LUMO_READ(b.mode, in.u8());
    LUMO_CHECK(texts.read(in, b.source));
    LUMO_CHECK(texts.read(in, b.tags));
    LUMO_READ(b.online_offset, in.i16());
    LUMO_CHECK(texts.read(in, b.title_font));
    LUMO_READ(b.unplayed, in.boolean());
    LUMO_READ(b.last_played_ticks, in.i64());
    LUMO_READ(b.osz2, in.boolean());
    LUMO_CHECK(texts.read(in, b.folder_name));
    LUMO_READ(b.last_checked_ticks, in.i64());
    for (auto* flag : {&b.ignore_sound, &b.ignore_skin, &b.disable_storyboard, &b.disable_video, &b.visual_override})
        LUMO_READ(*flag, in.boolean());
    if (!has_float_difficulty(version)) {
        std::int16_t unknown = 0;
        LUMO_READ(unknown, in.i16());
        b.old_unknown = unknown;
    }
    LUMO_READ(b.last_modified, in.i32());
    LUMO_READ(b.mania_scroll_speed, in.u8());
    if (b.entry_size && in.position() - body_start != static_cast<std::size_t>(*b.entry_size))
        return in.refuse(fmt::format("entry size {} but the entry took {} bytes", *b.entry_size,
                                     in.position() - body_start),
                         start);
    return {};
}

// The header, then every record to `record(in)`, then the permissions.
template <class Records>
Result<OsuDb> decode_osu_db(std::string_view bytes, Records record) {
    DbCursor in(bytes, osu_db_name);
    OsuDb db;
    LUMO_READ(db.version, in.i32());
    LUMO_READ(db.folder_count, in.i32());
    LUMO_READ(db.account_unlocked, in.boolean());
    LUMO_READ(db.unlock_ticks, in.i64());
    LUMO_READ(db.player_name, in.string());
    auto n = in.count("beatmap", min_beatmap_bytes(db.version));
    if (!n) return std::unexpected(n.error());
    LUMO_CHECK(record.start(db, *n));
    for (std::size_t i = 0; i < *n; ++i) {
        in.set_item("beatmap", i);
        LUMO_CHECK(record.read(in, db));
    }
    in.set_item("user permissions");
    LUMO_READ(db.user_permissions, in.i32());
    if (in.left() != 0) return in.refuse(fmt::format("{} bytes after the end", in.left()), in.position());
    return db;
}

// Every record kept in the db.
struct KeptRecords {
    Result<void> start(OsuDb& db, std::size_t n) {
        db.beatmaps.reserve(n);
        return {};
    }
    Result<void> read(DbCursor& in, OsuDb& db) { return read_beatmap(in, db.version, db.beatmaps.emplace_back(), texts); }
    OwnedTexts texts;
};

// Each record handed on, one record's room used again for the next.
struct PassedRecords {
    Result<void> start(OsuDb&, std::size_t) { return {}; }
    Result<void> read(DbCursor& in, OsuDb& db) {
        texts.repaired.clear();
        LUMO_CHECK(read_beatmap(in, db.version, record, texts));
        each(record);
        return {};
    }
    const std::function<void(const OsuDbBeatmapView&)>& each;
    OsuDbBeatmapView record;
    PassingTexts texts;
};

#undef LUMO_READ
#undef LUMO_CHECK

} // namespace

Result<OsuDb> read_osu_db(std::string_view bytes) {
    try {
        return decode_osu_db(bytes, KeptRecords{});
    } catch (const std::bad_alloc&) {
        return fail(fmt::format("{}: out of memory", osu_db_name));
    }
}

Result<OsuDb> read_osu_db(std::string_view bytes, const std::function<void(const OsuDbBeatmapView&)>& each) {
    try {
        return decode_osu_db(bytes, PassedRecords{each, {}, {}});
    } catch (const std::bad_alloc&) {
        return fail(fmt::format("{}: out of memory", osu_db_name));
    }
}

} // namespace lumo::stable
