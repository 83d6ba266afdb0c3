/*
 * Walks a settings record or a saved track by calling a visitor once per field, in a fixed order
 * that is also the order of the array form. The counts at the end are written by hand and describe
 * those same lists, so adding, removing or moving a field means checking them too.
 */
#pragma once
// The one list of the record's keys, in file order, shared by the reader and the writer. The
// visitor gets the key, the field and whether the file must hold it.

#include "src/settings/settings.hpp"

#include <cstddef>
#include <type_traits>

namespace lumo::settings_fields {

// These flags speak of the key's presence, not of the field's type: `volume` is a plain float, yet
// its key may be absent.
inline constexpr bool required = true;
inline constexpr bool optional = false;

// Dropping const lets one list serve both directions: a reader passes a mutable record and gets
// fields it can assign, a writer passes a const one and gets const fields.
template <class T>
concept SettingsRecord = std::is_same_v<std::remove_const_t<T>, Settings>;
template <class T>
concept TrackRecord = std::is_same_v<std::remove_const_t<T>, SavedTrack>;

// The visitor must accept every field type in the record, from bool to the playlist vector, so it
// is usually a generic lambda. It is called many times and therefore not forwarded as an rvalue.
// Its return value is ignored, so it cannot end the walk early and must carry any failure in its
// own state.
template <SettingsRecord S, class Visit>
void for_each_field(S& s, Visit&& f) {
    f("path", s.path, optional);
    f("diff", s.diff, optional);
    f("fail", s.fail, required);
    f("speed", s.speed, required);
    f("loop_playback", s.loop_playback, optional);
    f("autostart", s.autostart, required);
    f("source", s.source, optional);
    f("lazer_dir", s.lazer_dir, optional);
    f("stable_dir", s.stable_dir, optional);
    f("play_mode", s.play_mode, optional);
    f("collection", s.collection, optional);
    f("volume", s.volume, optional);
    f("hitsound", s.hitsound, optional);
    f("beatmap_hitsounds", s.beatmap_hitsounds, optional);
    f("hits_volume", s.hits_volume, optional);
    f("master_volume", s.master_volume, optional);
    f("fade_audio", s.fade_audio, optional);
    f("audio_device", s.audio_device, optional);
    f("audio_offset_ms", s.audio_offset_ms, optional);
    f("hud", s.hud, optional);
    f("pp", s.pp, optional);
    f("reduce_anim", s.reduce_anim, optional);
    f("break_lighten", s.break_lighten, optional);
    f("cursor", s.cursor, optional);
    f("cursor_size", s.cursor_size, optional);
    f("snaking_in", s.snaking_in, optional);
    f("snaking_out", s.snaking_out, optional);
    f("cursor_trail", s.cursor_trail, optional);
    f("cursor_ripples", s.cursor_ripples, optional);
    // The last required key, at position 30; `min_positional` depends on its place.
    f("gameplay_hidden", s.gameplay_hidden, required);
    f("render_mode", s.render_mode, optional);
    f("ffmpeg", s.ffmpeg, optional);
    f("ffprobe", s.ffprobe, optional);
    f("bg_opacity", s.bg_opacity, optional);
    f("hidden", s.hidden, optional);
    f("storyboard", s.storyboard, optional);
    f("skin", s.skin, optional);
    f("force_skin_colours", s.force_skin_colours, optional);
    f("upscale", s.upscale, optional);
    f("upscale_quality", s.upscale_quality, optional);
    f("monitor", s.monitor, optional);
    f("debug_window", s.debug_window, optional);
    f("fps", s.fps, optional);
    f("target_star", s.target_star, optional);
    f("star_min", s.star_min, optional);
    f("lazer_set", s.lazer_set, optional);
    f("lazer_sha2", s.lazer_sha2, optional);
    f("close_action", s.close_action, optional);
    f("log_enabled", s.log_enabled, optional);
    f("dblclick_add", s.dblclick_add, optional);
    f("quick_add", s.quick_add, optional);
    f("quick_mods", s.quick_mods, optional);
    f("playlist", s.playlist, optional);
    f("playlist_pos", s.playlist_pos, optional);
}

// The playlist's entries have their own list, chosen by the concept on the record type.
template <TrackRecord T, class Visit>
void for_each_field(T& t, Visit&& f) {
    f("set_id", t.set_id, required);
    f("sha2", t.sha2, optional);
    f("mods", t.mods, optional);
    f("title", t.title, optional);
    f("artist", t.artist, optional);
    f("length_ms", t.length_ms, optional);
}

// Field counts, and how many leading values the array form must give (through the last
// required key).
template <class Record>
inline constexpr std::size_t field_count = 0;
// Must equal the number of calls in the Settings list above. A record type without a
// specialisation gets 0.
template <>
inline constexpr std::size_t field_count<Settings> = 54;
template <>
inline constexpr std::size_t field_count<SavedTrack> = 6;

template <class Record>
inline constexpr std::size_t min_positional = 0;
// `gameplay_hidden` is the 30th field, so an array of 29 values would lack it, while one of 30
// leaves only optional fields out. Moving a required key past it raises this number.
template <>
inline constexpr std::size_t min_positional<Settings> = 30;
// Only `set_id` is required and it comes first, so one value is enough.
template <>
inline constexpr std::size_t min_positional<SavedTrack> = 1;

} // namespace lumo::settings_fields
