/*
 * Answers read-only queries with JSON text, one function for each command. The handlers that need
 * shared state take what they want under the mutex that belongs to it, then build the reply after
 * the lock is released, so writing JSON holds nobody up. A missing value is a normal answer, the
 * JSON null, and not an error. The two helpers for optional values and the writer are shared by
 * the replies that are put together key by key here.
 */
#include "src/commands/query_commands.hpp"

#include "platform/audio/output_devices.hpp"
#include "platform/desktop/session_monitors.hpp"
#include "src/commands/monitor_options.hpp"
#include "src/commands/resolve_tool.hpp"
#include "src/ctl/renderer_start.hpp"
#include "src/ctl/track_ref.hpp"
#include "src/lazer/data_dir.hpp"
#include "src/protocol/json_writer.hpp"
#include "src/stable/install_dir.hpp"
#include "src/stable/manual_dir.hpp"

#include <cstdlib>
#include <mutex>

namespace lumo::commands {
namespace {

void optional_path(protocol::JsonWriter& json, const std::optional<std::filesystem::path>& path) {
    // Bytes that are not UTF-8 become U+FFFD: the page gets the path's display text.
    if (path) {
        json.path(*path);
    } else {
        json.null();
    }
}

// Writes one value on either branch, so the key written just before it never stands without one.
void optional_text(protocol::JsonWriter& json, const std::optional<std::string>& text) {
    if (text) {
        json.string(*text);
    } else {
        json.null();
    }
}

} // namespace

std::string data_dir_status_json(const DataDirStatus& status) {
    std::string out;
    protocol::JsonWriter json(out);
    json.raw("{");
    // The flag is true for the first key of an object and false for the later ones, here and in
    // ffmpeg_bin_status; keep that when keys are added or moved.
    json.key("lazerManual", true);
    optional_path(json, status.lazer_manual);
    json.key("lazerEffective", false);
    optional_path(json, status.lazer_effective);
    json.key("stableManual", false);
    optional_path(json, status.stable_manual);
    json.key("stableEffective", false);
    optional_path(json, status.stable_effective);
    json.raw("}");
    return out;
}

Result<std::string> get_settings(Call& call, const Arguments&) {
    auto& state = call.app.state();
    Settings copy;
    {
        std::lock_guard lock(state.settings_lock);
        copy = state.settings;
    }
    return copy.to_value();
}

Result<std::string> get_status(Call& call, const Arguments&) {
    auto& state = call.app.state();
    std::optional<Event> kept;
    {
        std::lock_guard lock(state.last_event_lock);
        kept = state.last_event;
    }
    // No event kept yet is a resolved reply of null, so the page need not treat it as a failure.
    if (!kept) return std::string("null");
    std::string out;
    kept->serialize(out);
    return out;
}

Result<std::string> playing_track(Call& call, const Arguments&) {
    auto& state = call.app.state();
    // Both fields are read in one locked section, so the key belongs to the same track as the set
    // id.
    std::optional<std::string> set_id;
    std::optional<std::string> sha2;
    {
        std::lock_guard lock(state.settings_lock);
        set_id = state.settings.lazer_set;
        sha2 = state.settings.lazer_sha2;
    }
    // The set id decides: without it the reply is null, even if a key is stored.
    if (!set_id) return std::string("null");
    // The settings keep only which track was loaded: the rest of the record is empty.
    ctl::TrackRef track;
    track.set_id = std::move(*set_id);
    track.sha2 = std::move(sha2);
    return ctl::to_json(track);
}

Result<std::string> current_track(Call& call, const Arguments&) {
    auto& state = call.app.state();
    // Holds its own copy of the entry, so it stays valid when the playlist changes after the
    // unlock.
    std::optional<QueueEntry> current;
    {
        std::lock_guard lock(state.playlist_lock);
        current = state.playlist.current();
    }
    if (!current) return std::string("null");
    // Filled by position: the order must match TrackRef's, and swapping two values of the same
    // type would still compile.
    return ctl::to_json(ctl::TrackRef{current->set_id, current->sha2, current->qid, current->mods, current->title,
                                      current->artist, current->length_ms});
}

Result<std::string> dir_status(Call&, const Arguments&) {
    DataDirStatus status;
    status.lazer_manual = lazer::manual_dir();
    status.lazer_effective = lazer::realm_path();
    status.stable_manual = stable::manual_dir();
    status.stable_effective = stable::find_install_dir();
    return data_dir_status_json(status);
}

Result<std::string> monitors(Call&, const Arguments&) {
    const auto records = desktop::session_monitors();
    return monitor_options_json(monitor_options(records));
}

Result<std::string> ffmpeg_bin_status(Call& call, const Arguments&) {
    auto& state = call.app.state();
    // getenv gives null for an unset variable, which stays distinct from an empty one. The view
    // below points into the environment, not at a copy, so PATH must not be modified while this
    // runs.
    const char* path_env = std::getenv("PATH");
    const std::optional<std::string_view> path_variable =
        path_env ? std::optional<std::string_view>(path_env) : std::nullopt;
    ToolStatus ffmpeg;
    ToolStatus ffprobe;
    {
        // Held for both lookups, so the two describe one state of the settings.
        std::lock_guard lock(state.settings_lock);
        ffmpeg = resolve_tool(state.settings.ffmpeg, ctl::resource_tool_path(call.app, "ffmpeg"), path_variable, "ffmpeg");
        ffprobe = resolve_tool(state.settings.ffprobe, ctl::resource_tool_path(call.app, "ffprobe"), path_variable, "ffprobe");
    }
    std::string out;
    protocol::JsonWriter json(out);
    json.raw("{");
    // The source is a string even when the path is null: with ffmpeg set by hand and ffprobe found
    // nowhere, ffmpegSrc is "manual", ffprobe is null and ffprobeSrc is "none".
    json.key("ffmpeg", true);
    optional_text(json, ffmpeg.path);
    json.key("ffprobe", false);
    optional_text(json, ffprobe.path);
    json.key("ffmpegSrc", false);
    json.string(ffmpeg.source);
    json.key("ffprobeSrc", false);
    json.string(ffprobe.source);
    json.raw("}");
    return out;
}

Result<std::string> audio_devices(Call& call, const Arguments&) {
    // The sound server may take its time to answer: never on the host's main thread.
    auto devices = call.runtime.run_blocking([] { return audio::list_output_devices(); });
    // The error comes from run_blocking: the job threw or the pool no longer took it.
    if (!devices) return std::unexpected(std::move(devices.error()));
    std::string out;
    protocol::JsonWriter json(out);
    // Each device is an [id, name] pair, so two devices give [["a","A"],["b","B"]] and an empty
    // list gives [].
    json.raw("[");
    bool first = true;
    for (const auto& device : *devices) {
        if (!first) json.raw(",");
        first = false;
        json.raw("[");
        json.string(device.id);
        json.raw(",");
        json.string(device.name);
        json.raw("]");
    }
    json.raw("]");
    return out;
}

} // namespace lumo::commands
