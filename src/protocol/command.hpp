#pragma once
// Everything the control process asks of the renderer, one JSON line each, plus three messages
// the renderer posts to its own event loop. The variant index is what the command handler
// dispatches on, so the order of the alternatives binds.

#include "platform/sys/error.hpp"
#include "src/protocol/load_command.hpp"

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace quillon {
struct GameModel;
} // namespace quillon

namespace lumo {

struct Command {
    // Fieldless variants compare equal to one another of the same kind.
    struct Unit {
        bool operator==(const Unit&) const = default;
    };

    struct Probe {
        std::string path;
        bool operator==(const Probe&) const = default;
    };
    using Load = LoadCommand;
    struct Unload : Unit {};
    struct Pause : Unit {};
    struct Resume : Unit {};
    struct Seek {
        float ms = 0.0f;
        bool operator==(const Seek&) const = default;
    };
    struct SetSpeed {
        float x = 1.0f;
        bool operator==(const SetSpeed&) const = default;
    };
    struct SetFail {
        bool on = false;
        bool operator==(const SetFail&) const = default;
    };
    struct SetLoop {
        bool on = false;
        bool operator==(const SetLoop&) const = default;
    };
    struct Status : Unit {};
    struct SetVolume {
        float v = 0.0f;
        bool operator==(const SetVolume&) const = default;
    };
    struct SetAudioDevice {
        std::optional<std::string> id;  // none is the system's default output
        bool operator==(const SetAudioDevice&) const = default;
    };
    struct SetMaster {
        float v = 0.0f;
        bool operator==(const SetMaster&) const = default;
    };
    struct SetOffset {
        float ms = 0.0f;
        bool operator==(const SetOffset&) const = default;
    };
    struct SetHitsVolume {
        float v = 0.0f;
        bool operator==(const SetHitsVolume&) const = default;
    };
    struct SetBeatmapHitsounds {
        bool on = false;
        bool operator==(const SetBeatmapHitsounds&) const = default;
    };
    struct SetHud {
        bool on = false;
        bool operator==(const SetHud&) const = default;
    };
    struct SetPp {
        bool on = false;
        bool operator==(const SetPp&) const = default;
    };
    struct SetHitAnimations {
        bool on = false;
        bool operator==(const SetHitAnimations&) const = default;
    };
    struct SetBreakLighten {
        bool on = false;
        bool operator==(const SetBreakLighten&) const = default;
    };
    struct SetCursor {
        bool on = false;
        bool operator==(const SetCursor&) const = default;
    };
    struct SetCursorSize {
        float x = 1.0f;
        bool operator==(const SetCursorSize&) const = default;
    };
    struct SetSnakingIn {
        bool on = false;
        bool operator==(const SetSnakingIn&) const = default;
    };
    struct SetSnakingOut {
        bool on = false;
        bool operator==(const SetSnakingOut&) const = default;
    };
    struct SetCursorTrail {
        bool on = false;
        bool operator==(const SetCursorTrail&) const = default;
    };
    struct SetCursorRipples {
        bool on = false;
        bool operator==(const SetCursorRipples&) const = default;
    };
    struct SetSkin {
        std::optional<std::string> skin;  // none is the built-in skin
        bool force_colours = false;
        bool operator==(const SetSkin&) const = default;
    };
    struct SetFade {
        bool on = false;
        bool operator==(const SetFade&) const = default;
    };
    struct SetGameplayHidden {
        bool on = false;
        bool operator==(const SetGameplayHidden&) const = default;
    };
    struct SetBgOpacity {
        float v = 0.0f;
        bool operator==(const SetBgOpacity&) const = default;
    };
    struct SetHidden {
        bool on = false;
        bool operator==(const SetHidden&) const = default;
    };
    struct SetVideo {
        bool on = false;
        bool operator==(const SetVideo&) const = default;
    };
    struct SetUpscale {
        std::string mode;
        std::string quality;
        bool operator==(const SetUpscale&) const = default;
    };
    struct SetRenderMode {
        std::string mode;
        bool operator==(const SetRenderMode&) const = default;
    };
    struct SetDebugWindow {
        bool on = false;
        bool operator==(const SetDebugWindow&) const = default;
    };
    struct SetFps {
        std::uint32_t fps = 0;  // 0 is no cap
        bool operator==(const SetFps&) const = default;
    };
    struct SetLog {
        bool on = false;
        bool operator==(const SetLog&) const = default;
    };
    struct SetFfmpegBins {
        std::optional<std::string> ffmpeg;
        std::optional<std::string> ffprobe;
        bool operator==(const SetFfmpegBins&) const = default;
    };
    // Internal: load the last loaded beatmap again.
    struct Reload : Unit {};
    // Internal: the tempo-changed copy of the music is ready (no path when making it failed).
    struct AudioReady {
        float speed = 1.0f;
        std::optional<std::filesystem::path> path;
        double fade_ms = 0.0;
        bool operator==(const AudioReady&) const = default;
    };
    // Internal: the play model of load `load_seq` recomputed with pp data (none on failure).
    struct PpReady {
        std::uint64_t load_seq = 0;
        std::shared_ptr<const quillon::GameModel> model;
        bool operator==(const PpReady&) const = default;
    };
    struct Quit : Unit {};

    using Variant = std::variant<Probe, Load, Unload, Pause, Resume, Seek, SetSpeed, SetFail, SetLoop, Status,
                                 SetVolume, SetAudioDevice, SetMaster, SetOffset, SetHitsVolume,
                                 SetBeatmapHitsounds, SetHud, SetPp, SetHitAnimations, SetBreakLighten, SetCursor,
                                 SetCursorSize, SetSnakingIn, SetSnakingOut, SetCursorTrail, SetCursorRipples,
                                 SetSkin, SetFade, SetGameplayHidden, SetBgOpacity, SetHidden, SetVideo, SetUpscale,
                                 SetRenderMode, SetDebugWindow, SetFps, SetLog, SetFfmpegBins, Reload, AudioReady,
                                 PpReady, Quit>;

    Variant value;

    template <class T>
        requires std::constructible_from<Variant, T&&> && (!std::same_as<std::remove_cvref_t<T>, Command>)
    Command(T&& alternative) : value(std::forward<T>(alternative)) {}

    std::size_t index() const { return value.index(); }
    template <class T> const T* get_if() const { return std::get_if<T>(&value); }

    // One line of standard input (a complete JSON document) to a command, or the reader's error.
    static Result<Command> deserialize(std::string_view line);
    // Appends one compact JSON object and no line terminator. Fails, appending nothing, for
    // PpReady and for text that is not valid UTF-8.
    Result<void> serialize(std::string& out) const;

    bool operator==(const Command&) const = default;
};

static_assert(std::variant_size_v<Command::Variant> == 42);

// The variant index a readable name stands for, or the unknown-variant error.
Result<std::size_t> command_variant_from_name(std::string_view name);

} // namespace lumo
