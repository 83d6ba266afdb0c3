// The bodies attached to the command table. A row of the table whose body is not listed here
// answers as an unknown name until its body is written.

#include "src/commands/dispatch.hpp"
#include "src/commands/playback_commands.hpp"
#include "src/commands/playlist_commands.hpp"
#include "src/commands/player_commands.hpp"
#include "src/commands/query_commands.hpp"
#include "src/commands/settings_commands.hpp"
#include "src/commands/skin_commands.hpp"
#include "src/commands/source_commands.hpp"
#include "src/commands/system_commands.hpp"

#include <algorithm>
#include <iterator>
#include <string_view>

namespace lumo::commands {
namespace {

struct Attached {
    std::string_view name;
    Body body;
};

constexpr Attached attached[] = {
    {"get_status", get_status},
    {"get_settings", get_settings},
    {"playing_track", playing_track},
    {"current_track", current_track},
    {"dir_status", dir_status},
    {"monitors", monitors},
    {"ffmpeg_bin_status", ffmpeg_bin_status},
    {"audio_devices", audio_devices},
    // Playing from the playlist, editing it and listing it.
    {"skip_prev", skip_prev},
    {"skip_next", skip_next},
    {"playlist_set", playlist_set},
    {"library_play", library_play},
    {"queue_set_diff", queue_set_diff},
    {"queue_set_mods", queue_set_mods},
    {"queue_set_entry", queue_set_entry},
    {"playlist_clear", playlist_clear},
    {"playlist_remove", playlist_remove},
    {"playlist_remove_batch", playlist_remove_batch},
    {"playlist_reorder", playlist_reorder},
    {"playlist_add", playlist_add},
    {"playlist_add_batch", playlist_add_batch},
    {"queue", queue},
    // Skin commands.
    {"skin_list", skin_list},
    {"set_skin", set_skin},
    // Player and system actions, library sources.
    {"unload", unload},
    {"pause", pause},
    {"resume", resume},
    {"toggle_play", toggle_play},
    {"seek", seek},
    {"restart_wallpaper", restart_wallpaper},
    {"quit_app", quit_app},
    {"restart_explorer", restart_explorer},
    {"desktop_shell", desktop_shell},
    {"open_url", open_url},
    {"close_window", close_window},
    {"tray_available", tray_available},
    {"start_notice", start_notice},
    {"export_log", export_log},
    {"source_set", source_set},
    {"library_refresh", library_refresh},
    {"set_data_dir", set_data_dir},
    {"pick_data_dir", pick_data_dir},
    {"set_cover", set_cover},
};

} // namespace

Body find_body(std::string_view name) {
    const auto it = std::find_if(std::begin(attached), std::end(attached), [&](const Attached& a) { return a.name == name; });
    if (it != std::end(attached)) return it->body;
    // The settings commands come from their own table, one body per row.
    const auto settings = settings_bodies();
    const auto row = std::ranges::find_if(settings, [&](const NamedBody& b) { return b.name == name; });
    return row == settings.end() ? nullptr : row->body;
}

} // namespace lumo::commands
