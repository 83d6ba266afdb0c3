#include "src/commands/command_table.hpp"

#include <algorithm>
#include <initializer_list>

namespace lumo::commands {
namespace {

constexpr CommandRow row(std::string_view name, std::initializer_list<ArgSpec> args, std::string_view reply, ExecKind kind) {
    CommandRow r{};
    r.name = name;
    for (const auto& arg : args) r.arg_slots[r.arg_count++] = arg;
    r.reply = reply;
    r.kind = kind;
    return r;
}

// Grouped by the part of the application that gives the body; keys in reading order.
constexpr CommandRow rows[] = {
    // Settings.
    row("set_loop", {{"on", ArgType::boolean}}, "null", ExecKind::sync),
    row("set_fail", {{"on", ArgType::boolean}}, "null", ExecKind::sync),
    row("set_speed", {{"x", ArgType::f32}}, "null", ExecKind::sync),
    row("set_fps", {{"fps", ArgType::u32}}, "null", ExecKind::sync),
    row("set_master_volume", {{"v", ArgType::f32}}, "null", ExecKind::sync),
    row("set_volume", {{"v", ArgType::f32}}, "null", ExecKind::sync),
    row("set_hits_volume", {{"v", ArgType::f32}}, "null", ExecKind::sync),
    row("set_hitsound", {{"on", ArgType::boolean}}, "null", ExecKind::sync),
    row("set_audio_offset", {{"ms", ArgType::f32}}, "null", ExecKind::sync),
    row("set_audio_device", {{"id", ArgType::text, true}}, "null", ExecKind::sync),
    row("set_beatmap_hitsounds", {{"on", ArgType::boolean}}, "null", ExecKind::sync),
    row("set_debug_window", {{"on", ArgType::boolean}}, "null", ExecKind::sync),
    row("set_upscale", {{"mode", ArgType::text}, {"quality", ArgType::text, true}}, "null", ExecKind::sync),
    row("set_hidden", {{"on", ArgType::boolean}}, "null", ExecKind::sync),
    row("set_bg_opacity", {{"v", ArgType::f32}}, "null", ExecKind::sync),
    row("set_render_mode", {{"mode", ArgType::text}}, "null", ExecKind::sync),
    row("set_fade_audio", {{"on", ArgType::boolean}}, "null", ExecKind::sync),
    row("set_cursor_ripples", {{"on", ArgType::boolean}}, "null", ExecKind::sync),
    row("set_cursor_trail", {{"on", ArgType::boolean}}, "null", ExecKind::sync),
    row("set_snaking_out", {{"on", ArgType::boolean}}, "null", ExecKind::sync),
    row("set_snaking_in", {{"on", ArgType::boolean}}, "null", ExecKind::sync),
    row("set_cursor_size", {{"x", ArgType::f32}}, "null", ExecKind::sync),
    row("set_cursor", {{"on", ArgType::boolean}}, "null", ExecKind::sync),
    row("set_break_lighten", {{"on", ArgType::boolean}}, "null", ExecKind::sync),
    row("set_reduce_anim", {{"on", ArgType::boolean}}, "null", ExecKind::sync),
    row("set_pp", {{"on", ArgType::boolean}}, "null", ExecKind::sync),
    row("set_hud", {{"on", ArgType::boolean}}, "null", ExecKind::sync),
    row("set_gameplay_hidden", {{"on", ArgType::boolean}}, "null", ExecKind::sync),
    row("set_force_skin_colours", {{"on", ArgType::boolean}}, "null", ExecKind::sync),
    row("set_ffmpeg_bins", {{"ffmpeg", ArgType::text, true}, {"ffprobe", ArgType::text, true}}, "null", ExecKind::sync),
    row("set_log_enabled", {{"on", ArgType::boolean}}, "null", ExecKind::sync),
    row("set_star_min", {{"min", ArgType::f64}}, "null", ExecKind::sync),
    row("set_target_star", {{"star", ArgType::f64, true}}, "null", ExecKind::sync),
    row("set_quick_add", {{"on", ArgType::boolean}}, "null", ExecKind::sync),
    row("set_dblclick_add", {{"on", ArgType::boolean}}, "null", ExecKind::sync),
    row("set_close_action", {{"action", ArgType::text, true}}, "null", ExecKind::sync),
    row("set_quick_mods", {{"mods", ArgType::u32}}, "null", ExecKind::sync),
    row("set_monitor", {{"device", ArgType::text, true}}, "null", ExecKind::sync),
    row("set_storyboard", {{"on", ArgType::boolean}}, "null", ExecKind::sync),
    row("set_autostart", {{"on", ArgType::boolean}}, "null", ExecKind::sync),
    // Player and system.
    row("unload", {}, "null", ExecKind::sync),
    row("pause", {}, "null", ExecKind::sync),
    row("resume", {}, "null", ExecKind::sync),
    row("toggle_play", {}, "null", ExecKind::sync),
    row("seek", {{"ms", ArgType::f32}}, "null", ExecKind::sync),
    row("restart_wallpaper", {}, "null", ExecKind::sync),
    row("quit_app", {}, "null", ExecKind::sync),
    row("restart_explorer", {}, "null", ExecKind::sync),
    row("desktop_shell", {}, "object with name and reason", ExecKind::sync),
    row("open_url", {{"url", ArgType::text}}, "null", ExecKind::sync),
    row("close_window", {{"mode", ArgType::text}, {"remember", ArgType::boolean}}, "null", ExecKind::sync),
    row("tray_available", {}, "boolean", ExecKind::sync),
    row("start_notice", {}, "text or null", ExecKind::sync),
    row("export_log", {}, "text or null (the saved file's path)", ExecKind::async_pool),
    // Status and queries.
    row("get_status", {}, "the last kept renderer Event object, or null", ExecKind::sync),
    row("get_settings", {}, "the settings object (snake_case keys)", ExecKind::sync),
    row("playing_track", {}, "TrackRef or null", ExecKind::sync),
    row("current_track", {}, "TrackRef or null", ExecKind::sync),
    row("dir_status", {}, "DataDirStatus", ExecKind::sync),
    row("monitors", {}, "array of MonitorOption", ExecKind::sync),
    row("ffmpeg_bin_status", {}, "object with ffmpeg, ffprobe, ffmpegSrc, ffprobeSrc", ExecKind::sync),
    row("audio_devices", {}, "array of [id, name] pairs", ExecKind::async_pool),
    // Library sources.
    row("source_set", {{"source", ArgType::text}}, "null", ExecKind::async_pool),
    row("library_refresh", {{"refresh", ArgType::boolean, true}, {"source", ArgType::text, true}}, "LibraryStatus", ExecKind::async_pool),
    row("set_data_dir", {{"kind", ArgType::text}, {"path", ArgType::text, true}}, "null", ExecKind::async_pool),
    row("pick_data_dir", {{"kind", ArgType::text}}, "text or null", ExecKind::async_pool),
    row("set_cover", {{"setId", ArgType::text}}, "text (a data URL) or null", ExecKind::async_pool),
    // Playback and queue entries.
    row("skip_prev", {}, "null", ExecKind::async_pool),
    row("skip_next", {}, "null", ExecKind::async_pool),
    row("playlist_set", {{"mode", ArgType::text}, {"collection", ArgType::text, true}}, "null", ExecKind::async),
    row("library_play", {{"setId", ArgType::text}, {"sha2", ArgType::text, true}}, "null", ExecKind::async_pool),
    row("queue_set_diff", {{"qids", ArgType::u64_list}, {"target", ArgType::f64, true}}, "null", ExecKind::async_pool),
    row("queue_set_mods", {{"qids", ArgType::u64_list}, {"mods", ArgType::u32}}, "null", ExecKind::async_pool),
    row("queue_set_entry", {{"qid", ArgType::u64}, {"mods", ArgType::u32}, {"sha2", ArgType::text, true}}, "null", ExecKind::async_pool),
    // Playlist editing and queue listing.
    row("playlist_clear", {}, "null", ExecKind::async),
    row("playlist_remove_batch", {{"qids", ArgType::u64_list}}, "null", ExecKind::async),
    row("playlist_remove", {{"qid", ArgType::u64}}, "null", ExecKind::async),
    row("playlist_add_batch", {{"items", ArgType::batch_add_list}}, "integer", ExecKind::async_pool),
    row("playlist_reorder", {{"from", ArgType::u64}, {"to", ArgType::u64}}, "null", ExecKind::async),
    row("playlist_add", {{"setId", ArgType::text}, {"sha2", ArgType::text, true}, {"mods", ArgType::u32}, {"target", ArgType::f64, true}}, "boolean", ExecKind::async_pool),
    row("queue", {}, "array of QueueItem", ExecKind::async_pool),
    // Skins.
    row("skin_list", {}, "array of SkinInfo", ExecKind::async_pool),
    row("set_skin", {{"path", ArgType::text, true}}, "null", ExecKind::async_pool),
};

} // namespace

std::span<const CommandRow> command_table() { return rows; }

const CommandRow* find_command(std::string_view name) {
    // Eighty rows: a straight scan is as fast as anything here, and matching is exact.
    const auto it = std::find_if(std::begin(rows), std::end(rows), [&](const CommandRow& r) { return r.name == name; });
    return it == std::end(rows) ? nullptr : &*it;
}

} // namespace lumo::commands
