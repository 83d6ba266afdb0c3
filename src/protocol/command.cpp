/*
 * Turns commands into JSON lines and back, driven by one small description per command. Each
 * CommandSpec gives a wire name and, where the command carries data, a field table; CommandTraits
 * ties the specs to Command::Variant, and the codec built from it does the reading, the writing
 * and the name lookup. The functions at the end only adapt the codec's results and turn its
 * refusals into errors. No state is kept between calls. Specs are found by type, so their order
 * here is free; the index that handlers dispatch on comes from the order of Command::Variant.
 */
#include "src/protocol/command.hpp"

#include "src/protocol/field_table.hpp"
#include "src/protocol/load_fields.hpp"
#include "src/protocol/tagged_union.hpp"

#include <array>

namespace lumo {
namespace {

using C = Command;
using protocol::field;
using protocol::FromLine;
using protocol::Internal;
using protocol::Unsendable;

// Wire name, variant name and field table of every command.
template <class S> struct CommandSpec;

// The pattern for a command with data: `wire` is the text in the JSON, `name` is for error
// messages such as "struct variant Command::Probe", and `fields` drives both reading and writing.
// `path` is a plain string, so field() makes it Required and a probe without it is an error, not
// an empty path.
template <> struct CommandSpec<C::Probe> : FromLine {
    static constexpr std::string_view wire = "probe", name = "Probe";
    static constexpr std::array fields{field<&C::Probe::path>("path")};
};
template <> struct CommandSpec<C::Load> : FromLine {
    static constexpr std::string_view wire = "load", name = "Load";
    // A reference to the table that load_fields.hpp defines for LoadCommand, so there is one list
    // of load keys to keep up to date and not a second copy here.
    static constexpr const auto& fields = protocol::load_fields;
};
// A command without data has neither `name` nor `fields`. Giving it a member later means adding
// both here, or the new member never reaches the wire.
template <> struct CommandSpec<C::Unload> : FromLine {
    static constexpr std::string_view wire = "unload";
};
template <> struct CommandSpec<C::Pause> : FromLine {
    static constexpr std::string_view wire = "pause";
};
template <> struct CommandSpec<C::Resume> : FromLine {
    static constexpr std::string_view wire = "resume";
};
template <> struct CommandSpec<C::Seek> : FromLine {
    static constexpr std::string_view wire = "seek", name = "Seek";
    // The table sets no limits of its own: a negative position or one past the end has to be dealt
    // with by whoever handles the command.
    static constexpr std::array fields{field<&C::Seek::ms>("ms")};
};
template <> struct CommandSpec<C::SetSpeed> : FromLine {
    static constexpr std::string_view wire = "set_speed", name = "SetSpeed";
    static constexpr std::array fields{field<&C::SetSpeed::x>("x")};
};
template <> struct CommandSpec<C::SetFail> : FromLine {
    static constexpr std::string_view wire = "set_fail", name = "SetFail";
    static constexpr std::array fields{field<&C::SetFail::on>("on")};
};
template <> struct CommandSpec<C::SetLoop> : FromLine {
    static constexpr std::string_view wire = "set_loop", name = "SetLoop";
    static constexpr std::array fields{field<&C::SetLoop::on>("on")};
};
template <> struct CommandSpec<C::Status> : FromLine {
    static constexpr std::string_view wire = "status";
};
template <> struct CommandSpec<C::SetVolume> : FromLine {
    static constexpr std::string_view wire = "set_volume", name = "SetVolume";
    static constexpr std::array fields{field<&C::SetVolume::v>("v")};
};
template <> struct CommandSpec<C::SetAudioDevice> : FromLine {
    static constexpr std::string_view wire = "set_audio_device", name = "SetAudioDevice";
    // The member is an optional, so field() makes the key Optional: leaving `id` out selects the
    // system's default output. In the array form the element must still be present.
    static constexpr std::array fields{field<&C::SetAudioDevice::id>("id")};
};
template <> struct CommandSpec<C::SetMaster> : FromLine {
    static constexpr std::string_view wire = "set_master", name = "SetMaster";
    static constexpr std::array fields{field<&C::SetMaster::v>("v")};
};
template <> struct CommandSpec<C::SetOffset> : FromLine {
    static constexpr std::string_view wire = "set_offset", name = "SetOffset";
    static constexpr std::array fields{field<&C::SetOffset::ms>("ms")};
};
template <> struct CommandSpec<C::SetHitsVolume> : FromLine {
    static constexpr std::string_view wire = "set_hits_volume", name = "SetHitsVolume";
    static constexpr std::array fields{field<&C::SetHitsVolume::v>("v")};
};
template <> struct CommandSpec<C::SetBeatmapHitsounds> : FromLine {
    static constexpr std::string_view wire = "set_beatmap_hitsounds", name = "SetBeatmapHitsounds";
    static constexpr std::array fields{field<&C::SetBeatmapHitsounds::on>("on")};
};
template <> struct CommandSpec<C::SetHud> : FromLine {
    static constexpr std::string_view wire = "set_hud", name = "SetHud";
    static constexpr std::array fields{field<&C::SetHud::on>("on")};
};
template <> struct CommandSpec<C::SetPp> : FromLine {
    static constexpr std::string_view wire = "set_pp", name = "SetPp";
    static constexpr std::array fields{field<&C::SetPp::on>("on")};
};
template <> struct CommandSpec<C::SetHitAnimations> : FromLine {
    static constexpr std::string_view wire = "set_hit_animations", name = "SetHitAnimations";
    static constexpr std::array fields{field<&C::SetHitAnimations::on>("on")};
};
template <> struct CommandSpec<C::SetBreakLighten> : FromLine {
    static constexpr std::string_view wire = "set_break_lighten", name = "SetBreakLighten";
    static constexpr std::array fields{field<&C::SetBreakLighten::on>("on")};
};
template <> struct CommandSpec<C::SetCursor> : FromLine {
    static constexpr std::string_view wire = "set_cursor", name = "SetCursor";
    static constexpr std::array fields{field<&C::SetCursor::on>("on")};
};
template <> struct CommandSpec<C::SetCursorSize> : FromLine {
    static constexpr std::string_view wire = "set_cursor_size", name = "SetCursorSize";
    static constexpr std::array fields{field<&C::SetCursorSize::x>("x")};
};
template <> struct CommandSpec<C::SetSnakingIn> : FromLine {
    static constexpr std::string_view wire = "set_snaking_in", name = "SetSnakingIn";
    static constexpr std::array fields{field<&C::SetSnakingIn::on>("on")};
};
template <> struct CommandSpec<C::SetSnakingOut> : FromLine {
    static constexpr std::string_view wire = "set_snaking_out", name = "SetSnakingOut";
    static constexpr std::array fields{field<&C::SetSnakingOut::on>("on")};
};
template <> struct CommandSpec<C::SetCursorTrail> : FromLine {
    static constexpr std::string_view wire = "set_cursor_trail", name = "SetCursorTrail";
    static constexpr std::array fields{field<&C::SetCursorTrail::on>("on")};
};
template <> struct CommandSpec<C::SetCursorRipples> : FromLine {
    static constexpr std::string_view wire = "set_cursor_ripples", name = "SetCursorRipples";
    static constexpr std::array fields{field<&C::SetCursorRipples::on>("on")};
};
template <> struct CommandSpec<C::SetSkin> : FromLine {
    static constexpr std::string_view wire = "set_skin", name = "SetSkin";
    // The two keys differ in strictness. Without `skin` the command means the built-in skin, but
    // without `force_colours` it is refused, because a plain bool is Required. Table order is also
    // the array order: the skin comes first, then the flag.
    static constexpr std::array fields{field<&C::SetSkin::skin>("skin"),
                                       field<&C::SetSkin::force_colours>("force_colours")};
};
template <> struct CommandSpec<C::SetFade> : FromLine {
    static constexpr std::string_view wire = "set_fade", name = "SetFade";
    static constexpr std::array fields{field<&C::SetFade::on>("on")};
};
template <> struct CommandSpec<C::SetGameplayHidden> : FromLine {
    static constexpr std::string_view wire = "set_gameplay_hidden", name = "SetGameplayHidden";
    static constexpr std::array fields{field<&C::SetGameplayHidden::on>("on")};
};
template <> struct CommandSpec<C::SetBgOpacity> : FromLine {
    static constexpr std::string_view wire = "set_bg_opacity", name = "SetBgOpacity";
    static constexpr std::array fields{field<&C::SetBgOpacity::v>("v")};
};
template <> struct CommandSpec<C::SetHidden> : FromLine {
    static constexpr std::string_view wire = "set_hidden", name = "SetHidden";
    static constexpr std::array fields{field<&C::SetHidden::on>("on")};
};
template <> struct CommandSpec<C::SetVideo> : FromLine {
    static constexpr std::string_view wire = "set_video", name = "SetVideo";
    static constexpr std::array fields{field<&C::SetVideo::on>("on")};
};
template <> struct CommandSpec<C::SetUpscale> : FromLine {
    static constexpr std::string_view wire = "set_upscale", name = "SetUpscale";
    // Both are free text to this table, so a mode or quality that nobody knows is not caught by
    // the table. Swapping the entries would swap their meaning in the array form, and no type
    // error would show it, since both are strings.
    static constexpr std::array fields{field<&C::SetUpscale::mode>("mode"),
                                       field<&C::SetUpscale::quality>("quality")};
};
template <> struct CommandSpec<C::SetRenderMode> : FromLine {
    static constexpr std::string_view wire = "set_render_mode", name = "SetRenderMode";
    static constexpr std::array fields{field<&C::SetRenderMode::mode>("mode")};
};
template <> struct CommandSpec<C::SetDebugWindow> : FromLine {
    static constexpr std::string_view wire = "set_debug_window", name = "SetDebugWindow";
    static constexpr std::array fields{field<&C::SetDebugWindow::on>("on")};
};
template <> struct CommandSpec<C::SetFps> : FromLine {
    static constexpr std::string_view wire = "set_fps", name = "SetFps";
    // The key is Required although the struct defaults to 0: a set_fps without `fps` is an error
    // and does not quietly remove the cap.
    static constexpr std::array fields{field<&C::SetFps::fps>("fps")};
};
template <> struct CommandSpec<C::SetLog> : FromLine {
    static constexpr std::string_view wire = "set_log", name = "SetLog";
    static constexpr std::array fields{field<&C::SetLog::on>("on")};
};
template <> struct CommandSpec<C::SetFfmpegBins> : FromLine {
    static constexpr std::string_view wire = "set_ffmpeg_bins", name = "SetFfmpegBins";
    // Each path may be left out on its own. An object naming only `ffmpeg` leaves `ffprobe` as
    // none, which replaces nothing by itself: the handler sees an empty optional and not an
    // earlier value.
    static constexpr std::array fields{field<&C::SetFfmpegBins::ffmpeg>("ffmpeg"),
                                       field<&C::SetFfmpegBins::ffprobe>("ffprobe")};
};
template <> struct CommandSpec<C::Reload> : Internal {
    static constexpr std::string_view wire = "reload";
};
template <> struct CommandSpec<C::AudioReady> : Internal {
    static constexpr std::string_view wire = "audio_ready";
    // No `name` accompanies this table, unlike the other specs with fields. `path` is none when
    // making the music copy failed, and the other two keys are still written then.
    static constexpr std::array fields{field<&C::AudioReady::speed>("speed"),
                                       field<&C::AudioReady::path>("path"),
                                       field<&C::AudioReady::fade_ms>("fade_ms")};
};
// Holds a shared pointer to a play model, which has no JSON form, so the message can only travel
// inside the process. Command::serialize reports it as an error.
template <> struct CommandSpec<C::PpReady> : Unsendable {
    static constexpr std::string_view wire = "";
};
template <> struct CommandSpec<C::Quit> : FromLine {
    static constexpr std::string_view wire = "quit";
};

struct CommandTraits {
    using Variant = Command::Variant;
    // The codec looks up each alternative's spec through this alias. CommandSpec has no general
    // definition, so a new alternative in Command::Variant needs its own specialization above.
    template <class S> using Spec = CommandSpec<S>;
    static constexpr std::string_view tag = "cmd", enum_name = "Command";
};
using CommandCodec = protocol::TaggedUnion<CommandTraits>;

} // namespace

// The result is a position in Command::Variant: Probe is 0, Seek is 5 and Quit is 41. Inserting an
// alternative in the middle shifts the index of those after it.
Result<std::size_t> command_variant_from_name(std::string_view name) { return CommandCodec::variant_of(name); }

Result<Command> Command::deserialize(std::string_view line) {
    auto value = CommandCodec::read(line);
    // The codec yields a bare Variant and not a Command, so the error has to be moved into a
    // result of the other type.
    if (!value) return std::unexpected(std::move(value.error()));
    return Command(std::move(*value));
}

Result<void> Command::serialize(std::string& out) const {
    // The text is built in a local string because both failures below are found only during or
    // after writing. Writing straight to `out` would leave half a command in the caller's buffer.
    std::string line;
    protocol::JsonWriter writer(line);
    if (!CommandCodec::write(writer, value)) {
        // The message can name PpReady outright because it is the one command marked Unsendable.
        // Marking a second one means choosing the text by alternative.
        return fail("the enum variant Command::PpReady cannot be serialized");
    }
    // Paths are the texts that can carry bytes from outside; the wire holds only UTF-8.
    if (writer.replaced_invalid_utf8()) return fail("path contains invalid UTF-8 characters");
    // Reached only once both checks have passed, and added after whatever `out` already holds, so
    // several commands can be gathered in one buffer if the caller puts the line ends between
    // them.
    out += line;
    return {};
}

} // namespace lumo
