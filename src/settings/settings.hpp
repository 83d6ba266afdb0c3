#pragma once
// The user's settings: one plain record of 54 values, the saved playlist among them. The control
// process holds the only live copy, reads it from settings.json once at start and writes it back
// whole after every change; the renderer gets the values it needs as commands.

#include "platform/sys/error.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumo {

// The order in which the playlist advances; written as its name.
enum class PlayMode : std::uint8_t { single_loop = 0, list_order = 1, random = 2 };

std::string_view play_mode_name(PlayMode mode);
std::optional<PlayMode> parse_play_mode(std::string_view name);

// One entry of the saved playlist.
struct SavedTrack {
    std::string set_id;
    std::optional<std::string> sha2;
    std::uint32_t mods = 0;
    std::string title;
    std::string artist;
    double length_ms = 0.0;

    friend bool operator==(const SavedTrack&, const SavedTrack&) = default;
};

// Field order is the key order of settings.json and of the array form; the initialisers are the
// values a key takes when the file lacks it. `fail`, `speed`, `autostart` and `gameplay_hidden`
// must be present in the file; their initialisers are their values in the default record.
struct Settings {
    // Upscaler defaults, shared with the load command.
    static constexpr std::string_view default_upscale = "off";
    static constexpr std::string_view default_upscale_quality = "m";
    // The file name inside the application data folder.
    static constexpr std::string_view file_name = "settings.json";

    std::optional<std::string> path;
    std::optional<std::string> diff;
    bool fail = false;
    float speed = 1.0f;
    bool loop_playback = false;
    bool autostart = false;
    std::string source = "lazer";
    std::optional<std::string> lazer_dir;
    std::optional<std::string> stable_dir;
    PlayMode play_mode = PlayMode::list_order;
    std::optional<std::string> collection;
    float volume = 0.6f;
    bool hitsound = true;
    bool beatmap_hitsounds = true;
    float hits_volume = 0.6f;
    float master_volume = 0.6f;
    bool fade_audio = true;
    std::optional<std::string> audio_device;
    float audio_offset_ms = 0.0f;
    bool hud = false;
    bool pp = false;
    bool reduce_anim = false;
    bool break_lighten = false;
    bool cursor = true;
    float cursor_size = 1.0f;
    bool snaking_in = true;
    bool snaking_out = true;
    bool cursor_trail = true;
    bool cursor_ripples = false;
    bool gameplay_hidden = false;
    std::string render_mode = "always";
    std::optional<std::string> ffmpeg;
    std::optional<std::string> ffprobe;
    float bg_opacity = 0.7f;
    bool hidden = false;
    bool storyboard = true;
    std::optional<std::string> skin;
    bool force_skin_colours = false;
    std::string upscale{default_upscale};
    std::string upscale_quality{default_upscale_quality};
    std::optional<std::string> monitor;
    bool debug_window = false;
    std::uint32_t fps = 0;
    std::optional<double> target_star;
    double star_min = 0.0;
    std::optional<std::string> lazer_set;
    std::optional<std::string> lazer_sha2;
    std::optional<std::string> close_action;
    bool log_enabled = false;
    bool dblclick_add = false;
    bool quick_add = true;
    std::uint32_t quick_mods = 0;
    std::vector<SavedTrack> playlist;
    std::uint64_t playlist_pos = 0;

    // The default record (every key at its default).
    static Settings defaults() { return Settings{}; }

    // The JSON forms (settings_json.cpp). `deserialize` accepts the object form and the array
    // form; any fault refuses the whole text.
    static Result<Settings> deserialize(std::string_view text);
    // Compact: what the page receives.
    std::string to_value() const;
    // Pretty, two blanks per level: what settings.json holds.
    std::string to_pretty() const;

    // The file (settings_file.cpp). `load` never fails: a missing or refused settings.json gives
    // the default record. A file that exists but is refused is moved aside to settings.json.bad
    // (and logged), so the next save cannot silently destroy the user's settings and playlist;
    // `kept_aside`, when given, receives where it went.
    static Settings load(std::optional<std::filesystem::path>* kept_aside = nullptr);
    static Settings load_from(const std::filesystem::path& folder, std::optional<std::filesystem::path>* kept_aside = nullptr);
    // Reads and checks one file without touching it: the record, or why it would be refused.
    static Result<Settings> read_file(const std::filesystem::path& file);
    // Writes the whole record over settings.json, through a temporary file renamed into place,
    // in a folder of the user's alone. A failure (no folder, a full disk) leaves the old file
    // whole, is logged with the file and why, and is returned: the record in memory is not
    // touched, and a command that changed it says the change was not kept.
    Result<void> save() const;
    Result<void> save_to(const std::filesystem::path& folder) const;

    // Keeps `render_mode` only when it is exactly one of the known modes; anything else is "always".
    void normalise_render_mode();

    friend bool operator==(const Settings&, const Settings&) = default;
};

} // namespace lumo
