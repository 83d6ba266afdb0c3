#pragma once
// Writes osu!.db and collection.db bytes from the reader's own records, for tests that need
// layouts the shared fixtures lack (versions below 20140609, hostile counts and names).

#include "src/stable/collection_db.hpp"
#include "src/stable/osu_db.hpp"

#include <cstring>
#include <string>

namespace lumo::testing {

class DbWriter {
public:
    template <class T>
    DbWriter& raw(T value) {
        char bytes[sizeof value];
        std::memcpy(bytes, &value, sizeof value);
        out_.append(bytes, sizeof value);
        return *this;
    }
    DbWriter& u8(std::uint8_t v) { return raw(v); }
    DbWriter& boolean(bool v) { return raw<std::uint8_t>(v ? 1 : 0); }
    DbWriter& i16(std::int16_t v) { return raw(v); }
    DbWriter& i32(std::int32_t v) { return raw(v); }
    DbWriter& i64(std::int64_t v) { return raw(v); }
    DbWriter& f32(float v) { return raw(v); }
    DbWriter& f64(double v) { return raw(v); }
    DbWriter& uleb128(std::uint64_t v) {
        do {
            std::uint8_t byte = v & 0x7f;
            v >>= 7;
            if (v) byte |= 0x80;
            u8(byte);
        } while (v);
        return *this;
    }
    DbWriter& string(const std::optional<std::string>& s) {
        if (!s) return u8(0);
        u8(0x0b).uleb128(s->size());
        out_ += *s;
        return *this;
    }
    DbWriter& bytes(std::string_view b) {
        out_ += b;
        return *this;
    }
    const std::string& str() const { return out_; }

private:
    std::string out_;
};

inline std::string beatmap_bytes(const stable::OsuDbBeatmap& b, std::int32_t version) {
    const bool floats = version >= stable::osu_db_float_difficulty_version;
    const bool f32_stars = version >= stable::osu_db_f32_stars_version;
    DbWriter w;
    for (const auto* s : {&b.artist, &b.artist_unicode, &b.title, &b.title_unicode, &b.creator, &b.difficulty,
                          &b.audio_file, &b.md5, &b.osu_file})
        w.string(*s);
    w.u8(b.ranked_status).i16(b.hit_circles).i16(b.sliders).i16(b.spinners).i64(b.modified_ticks);
    for (float v : {b.approach_rate, b.circle_size, b.hp_drain, b.overall_difficulty}) {
        if (floats) w.f32(v);
        else w.u8(static_cast<std::uint8_t>(v));
    }
    w.f64(b.slider_velocity);
    if (floats)
        for (const auto& list : b.star_ratings) {
            w.i32(static_cast<std::int32_t>(list.size()));
            for (const auto& pair : list) {
                w.u8(0x08).i32(pair.mods);
                if (f32_stars) w.u8(0x0c).f32(static_cast<float>(pair.rating));
                else w.u8(0x0d).f64(pair.rating);
            }
        }
    w.i32(b.drain_time_s).i32(b.total_time_ms).i32(b.preview_time_ms);
    w.i32(static_cast<std::int32_t>(b.timing_points.size()));
    for (const auto& p : b.timing_points) w.f64(p.beat_length).f64(p.offset).boolean(p.uninherited);
    w.i32(b.beatmap_id).i32(b.beatmap_set_id).i32(b.thread_id);
    for (auto g : b.grades) w.u8(g);
    w.i16(b.local_offset).f32(b.stack_leniency).u8(b.mode).string(b.source).string(b.tags).i16(b.online_offset);
    w.string(b.title_font).boolean(b.unplayed).i64(b.last_played_ticks).boolean(b.osz2).string(b.folder_name);
    w.i64(b.last_checked_ticks);
    for (bool f : {b.ignore_sound, b.ignore_skin, b.disable_storyboard, b.disable_video, b.visual_override})
        w.boolean(f);
    if (!floats) w.i16(b.old_unknown.value_or(0));
    w.i32(b.last_modified).u8(b.mania_scroll_speed);
    if (version < stable::osu_db_entry_size_from || version >= stable::osu_db_entry_size_until) return w.str();
    DbWriter sized;
    sized.i32(static_cast<std::int32_t>(w.str().size())).bytes(w.str());
    return sized.str();
}

inline std::string osu_db_bytes(const stable::OsuDb& db) {
    DbWriter w;
    w.i32(db.version).i32(db.folder_count).boolean(db.account_unlocked).i64(db.unlock_ticks).string(db.player_name);
    w.i32(static_cast<std::int32_t>(db.beatmaps.size()));
    for (const auto& b : db.beatmaps) w.bytes(beatmap_bytes(b, db.version));
    w.i32(db.user_permissions);
    return w.str();
}

inline std::string collection_db_bytes(const stable::CollectionDb& db) {
    DbWriter w;
    w.i32(db.version).i32(static_cast<std::int32_t>(db.collections.size()));
    for (const auto& c : db.collections) {
        w.string(c.name).i32(static_cast<std::int32_t>(c.md5s.size()));
        for (const auto& m : c.md5s) w.string(m);
    }
    return w.str();
}

} // namespace lumo::testing
