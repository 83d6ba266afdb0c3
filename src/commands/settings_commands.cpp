#include "src/commands/settings_commands.hpp"

#include "src/autostart/autostart.hpp"
#include "src/commands/reload_current_track.hpp"
#include "src/ctl/renderer_process.hpp"
#include "src/ctl/skin_resolve.hpp"
#include "src/logging/logger.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace lumo::commands {
namespace {

using Text = std::optional<std::string>;

// What a command carries once its settings are stored, read in the same locked section as the
// write so that what is sent belongs to the state that was saved.
struct Nothing {};
struct SkinLine {
    Text skin;  // the setting, resolved to a folder after the lock is released
    bool force_colours = false;
};
struct Reload {};
struct LogSwitch {
    bool on = false;
};
using Carry = std::variant<Nothing, Command, SkinLine, Reload, LogSwitch>;

struct SettingRow {
    std::string_view name;
    // Runs before anything is stored: a failure is the reply, and nothing is stored, saved or
    // sent. For the autostart switch it is the entry itself, which is the truth of that setting.
    Result<void> (*check)(const Arguments&);
    Carry (*write)(Settings&, const Arguments&);
    // Replies null whatever the send gave.
    bool never_fails = false;
};

bool on(const Arguments& args) { return args.get<bool>(0); }
float number(const Arguments& args) { return args.get<float>(0); }
Text text(const Arguments& args, std::size_t index) { return args.optional<std::string>(index); }
float unit(const Arguments& args) { return std::clamp(number(args), 0.0f, 1.0f); }

Result<void> no_check(const Arguments&) { return {}; }

constexpr std::array<std::string_view, 9> upscale_modes = {"off",       "fsr",        "anime4k",    "anime4k-a", "anime4k-b",
                                                           "anime4k-c", "anime4k-aa", "anime4k-bb", "anime4k-ca"};
constexpr std::array<std::string_view, 5> upscale_qualities = {"s", "m", "l", "vl", "ul"};
constexpr std::array<std::string_view, 5> render_modes = {"off", "always", "fs_pause", "fs_sleep", "autopause"};
constexpr std::array<std::string_view, 2> close_actions = {"tray", "exit"};
constexpr std::string_view null_quality = "m";

template <std::size_t N>
bool one_of(const std::array<std::string_view, N>& set, std::string_view value) {
    return std::ranges::find(set, value) != set.end();
}

Result<void> check_upscale(const Arguments& args) {
    const auto& mode = args.get<std::string>(0);
    if (!one_of(upscale_modes, mode)) return fail(fmt::format(fmt::runtime(unknown_upscale_mode_text), mode));
    const auto quality = text(args, 1).value_or(std::string(null_quality));
    if (!one_of(upscale_qualities, quality)) return fail(fmt::format(fmt::runtime(unknown_upscale_quality_text), quality));
    return {};
}

Result<void> check_render_mode(const Arguments& args) {
    const auto& mode = args.get<std::string>(0);
    if (!one_of(render_modes, mode)) return fail(fmt::format(fmt::runtime(unknown_render_mode_text), mode));
    return {};
}

Result<void> check_close_action(const Arguments& args) {
    const auto action = text(args, 0);
    if (action && !one_of(close_actions, *action)) return fail(fmt::format(fmt::runtime(unknown_close_action_text), *action));
    return {};
}

Result<void> check_tool_paths(const Arguments& args) {
    constexpr std::array<std::string_view, 2> keys = {"ffmpeg", "ffprobe"};
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const auto path = text(args, i);
        if (!path) continue;
        std::error_code ec;
        // An empty text names nothing; a folder is no program.
        if (path->empty() || !std::filesystem::is_regular_file(*path, ec)) {
            return fail(fmt::format(fmt::runtime(no_such_tool_text), keys[i], *path));
        }
        // The renderer runs what is named here: a file this user cannot run (a text, a
        // configuration file) is refused. A link to the program is the program.
        if (::access(path->c_str(), X_OK) != 0) {
            return fail(fmt::format(fmt::runtime(tool_not_executable_text), keys[i], *path));
        }
    }
    return {};
}

Result<void> switch_autostart(const Arguments& args) {
    if (on(args)) return autostart::enable();
    autostart::disable();
    return {};
}

// The 40 rows, in the order of the command table.
constexpr SettingRow setting_rows[] = {
    {"set_loop", no_check, [](Settings& s, const Arguments& a) -> Carry {
         s.loop_playback = on(a);
         return Command::SetLoop{on(a)};
     }},
    // Stored as well as sent: every `load` carries `fail` from the settings, so a switch sent
    // only would be undone by the next track and forgotten at the next start.
    {"set_fail", no_check, [](Settings& s, const Arguments& a) -> Carry {
         s.fail = on(a);
         return Command::SetFail{on(a)};
     }},
    // The renderer clamps the speed itself; the setting keeps it in range for every later load.
    {"set_speed", no_check, [](Settings& s, const Arguments& a) -> Carry {
         s.speed = std::clamp(number(a), 0.05f, 16.0f);
         return Command::SetSpeed{number(a)};
     }},
    {"set_fps", no_check, [](Settings& s, const Arguments& a) -> Carry {
         s.fps = a.get<std::uint32_t>(0);
         return Command::SetFps{s.fps};
     }},
    {"set_master_volume", no_check, [](Settings& s, const Arguments& a) -> Carry {
         s.master_volume = unit(a);
         return Command::SetMaster{s.master_volume};
     }},
    {"set_volume", no_check, [](Settings& s, const Arguments& a) -> Carry {
         s.volume = unit(a);
         return Command::SetVolume{s.volume};
     }},
    // With hitsounds off the renderer plays them at 0; the volume waits for them to come on.
    {"set_hits_volume", no_check, [](Settings& s, const Arguments& a) -> Carry {
         s.hits_volume = unit(a);
         if (!s.hitsound) return Nothing{};
         return Command::SetHitsVolume{s.hits_volume};
     }},
    {"set_hitsound", no_check, [](Settings& s, const Arguments& a) -> Carry {
         s.hitsound = on(a);
         return Command::SetHitsVolume{s.hitsound ? s.hits_volume : 0.0f};
     }},
    {"set_audio_offset", no_check, [](Settings& s, const Arguments& a) -> Carry {
         s.audio_offset_ms = std::clamp(number(a), -1000.0f, 1000.0f);
         return Command::SetOffset{s.audio_offset_ms};
     }},
    // A renderer that is not running picks the device up from its environment when it starts.
    {"set_audio_device", no_check,
     [](Settings& s, const Arguments& a) -> Carry {
         auto id = text(a, 0);
         if (id && id->empty()) id.reset();
         s.audio_device = id;
         return Command::SetAudioDevice{std::move(id)};
     },
     true},
    {"set_beatmap_hitsounds", no_check, [](Settings& s, const Arguments& a) -> Carry {
         s.beatmap_hitsounds = on(a);
         return Command::SetBeatmapHitsounds{on(a)};
     }},
    {"set_debug_window", no_check,
     [](Settings& s, const Arguments& a) -> Carry {
         s.debug_window = on(a);
         return Command::SetDebugWindow{on(a)};
     },
     true},
    {"set_upscale", check_upscale, [](Settings& s, const Arguments& a) -> Carry {
         s.upscale = a.get<std::string>(0);
         s.upscale_quality = text(a, 1).value_or(std::string(null_quality));
         return Command::SetUpscale{s.upscale, s.upscale_quality};
     }},
    {"set_hidden", no_check, [](Settings& s, const Arguments& a) -> Carry {
         s.hidden = on(a);
         return Command::SetHidden{on(a)};
     }},
    {"set_bg_opacity", no_check, [](Settings& s, const Arguments& a) -> Carry {
         s.bg_opacity = unit(a);
         return Command::SetBgOpacity{s.bg_opacity};
     }},
    {"set_render_mode", check_render_mode, [](Settings& s, const Arguments& a) -> Carry {
         s.render_mode = a.get<std::string>(0);
         return Command::SetRenderMode{s.render_mode};
     }},
    {"set_fade_audio", no_check, [](Settings& s, const Arguments& a) -> Carry {
         s.fade_audio = on(a);
         return Command::SetFade{on(a)};
     }},
    {"set_cursor_ripples", no_check, [](Settings& s, const Arguments& a) -> Carry {
         s.cursor_ripples = on(a);
         return Command::SetCursorRipples{on(a)};
     }},
    {"set_cursor_trail", no_check, [](Settings& s, const Arguments& a) -> Carry {
         s.cursor_trail = on(a);
         return Command::SetCursorTrail{on(a)};
     }},
    {"set_snaking_out", no_check, [](Settings& s, const Arguments& a) -> Carry {
         s.snaking_out = on(a);
         return Command::SetSnakingOut{on(a)};
     }},
    {"set_snaking_in", no_check, [](Settings& s, const Arguments& a) -> Carry {
         s.snaking_in = on(a);
         return Command::SetSnakingIn{on(a)};
     }},
    {"set_cursor_size", no_check, [](Settings& s, const Arguments& a) -> Carry {
         s.cursor_size = std::clamp(number(a), 0.1f, 2.0f);
         return Command::SetCursorSize{s.cursor_size};
     }},
    {"set_cursor", no_check, [](Settings& s, const Arguments& a) -> Carry {
         s.cursor = on(a);
         return Command::SetCursor{on(a)};
     }},
    {"set_break_lighten", no_check, [](Settings& s, const Arguments& a) -> Carry {
         s.break_lighten = on(a);
         return Command::SetBreakLighten{on(a)};
     }},
    // Reduced animations are hit animations switched off.
    {"set_reduce_anim", no_check, [](Settings& s, const Arguments& a) -> Carry {
         s.reduce_anim = on(a);
         return Command::SetHitAnimations{!on(a)};
     }},
    {"set_pp", no_check, [](Settings& s, const Arguments& a) -> Carry {
         s.pp = on(a);
         return Command::SetPp{on(a)};
     }},
    {"set_hud", no_check, [](Settings& s, const Arguments& a) -> Carry {
         s.hud = on(a);
         return Command::SetHud{on(a)};
     }},
    {"set_gameplay_hidden", no_check, [](Settings& s, const Arguments& a) -> Carry {
         s.gameplay_hidden = on(a);
         return Command::SetGameplayHidden{on(a)};
     }},
    // The renderer gets the skin again with the new switch: it only reads colours as it loads one.
    {"set_force_skin_colours", no_check, [](Settings& s, const Arguments& a) -> Carry {
         s.force_skin_colours = on(a);
         return SkinLine{s.skin, on(a)};
     }},
    {"set_ffmpeg_bins", check_tool_paths, [](Settings& s, const Arguments& a) -> Carry {
         s.ffmpeg = text(a, 0);
         s.ffprobe = text(a, 1);
         return Command::SetFfmpegBins{s.ffmpeg, s.ffprobe};
     }},
    {"set_log_enabled", no_check,
     [](Settings& s, const Arguments& a) -> Carry {
         s.log_enabled = on(a);
         return LogSwitch{on(a)};
     },
     true},
    {"set_star_min", no_check, [](Settings& s, const Arguments& a) -> Carry {
         s.star_min = a.get<double>(0);
         return Nothing{};
     }},
    {"set_target_star", no_check, [](Settings& s, const Arguments& a) -> Carry {
         s.target_star = a.optional<double>(0);
         return Nothing{};
     }},
    {"set_quick_add", no_check, [](Settings& s, const Arguments& a) -> Carry {
         s.quick_add = on(a);
         return Nothing{};
     }},
    {"set_dblclick_add", no_check, [](Settings& s, const Arguments& a) -> Carry {
         s.dblclick_add = on(a);
         return Nothing{};
     }},
    {"set_close_action", check_close_action, [](Settings& s, const Arguments& a) -> Carry {
         s.close_action = text(a, 0);
         return Nothing{};
     }},
    {"set_quick_mods", no_check, [](Settings& s, const Arguments& a) -> Carry {
         s.quick_mods = a.get<std::uint32_t>(0);
         return Nothing{};
     }},
    // The monitor and the storyboard switch are fields of `load`: the track is loaded again.
    {"set_monitor", no_check, [](Settings& s, const Arguments& a) -> Carry {
         s.monitor = text(a, 0);
         return Reload{};
     }},
    {"set_storyboard", no_check, [](Settings& s, const Arguments& a) -> Carry {
         s.storyboard = on(a);
         return Reload{};
     }},
    // The entry was written or removed by the check; the setting follows it.
    {"set_autostart", switch_autostart, [](Settings& s, const Arguments& a) -> Carry {
         s.autostart = on(a);
         return Nothing{};
     }},
};

// Sends, resolves or reloads once the settings lock is released: a send may start a renderer,
// which takes the settings lock inside the child-slot lock.
Result<void> carry(ctl::App& app, Carry what) {
    if (auto* command = std::get_if<Command>(&what)) return ctl::send(app, *command);
    if (auto* skin = std::get_if<SkinLine>(&what)) {
        const auto folder = ctl::resolve_skin(app, skin->skin);
        return ctl::send(app, Command::SetSkin{folder ? std::optional<std::string>(folder->string()) : std::nullopt,
                                               skin->force_colours});
    }
    if (std::holds_alternative<Reload>(what)) {
        reload_current_track(app);
        return {};
    }
    if (auto* log = std::get_if<LogSwitch>(&what)) {
        logging::set_enabled(log->on);
        return ctl::send(app, Command::SetLog{log->on});
    }
    return {};
}

Result<std::string> run_row(const SettingRow& row, Call& call, const Arguments& args) {
    if (auto checked = row.check(args); !checked) return std::unexpected(std::move(checked.error()));
    auto& state = call.app.state();
    Carry what;
    Result<void> saved;
    {
        std::lock_guard lock(state.settings_lock);
        what = row.write(state.settings, args);
        saved = state.settings.save();
    }
    auto carried = carry(call.app, std::move(what));
    // A failed save keeps the value for this run (used and sent; the next save of any command
    // writes it), but the reply says it was not kept: every row replies it, whatever the send.
    if (!saved) return std::unexpected(std::move(saved.error()));
    if (!carried && !row.never_fails) return std::unexpected(std::move(carried.error()));
    return std::string("null");
}

template <std::size_t I>
Result<std::string> row_body(Call& call, const Arguments& args) {
    return run_row(setting_rows[I], call, args);
}

template <std::size_t... I>
constexpr std::array<NamedBody, sizeof...(I)> named_bodies(std::index_sequence<I...>) {
    return {NamedBody{setting_rows[I].name, &row_body<I>}...};
}

constexpr auto bodies = named_bodies(std::make_index_sequence<std::size(setting_rows)>{});
static_assert(bodies.size() == 40);

} // namespace

std::span<const NamedBody> settings_bodies() { return bodies; }

} // namespace lumo::commands
