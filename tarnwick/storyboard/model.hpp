#pragma once
// What a storyboard script becomes: elements with their commands, loop and trigger groups,
// videos and samples. Everything here is plain data owned by the Storyboard.

#include "tarnwick/storyboard/limits.hpp"

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tarnwick::storyboard {

struct SpriteTimeline;
struct TriggerEvent;

enum class SpriteLayer : std::uint8_t { Background = 0, Fail = 1, Pass = 2, Foreground = 3, Overlay = 4 };

enum class StoryboardOrigin : std::uint8_t {
    TopLeft = 0, Centre = 1, CentreLeft = 2, CentreRight = 3, TopCentre = 4,
    TopRight = 5, BottomLeft = 6, BottomCentre = 7, BottomRight = 8, Custom = 9,
};

enum class LoopType : std::uint8_t { LoopForever = 0, LoopOnce = 1 };

enum class CommandKind : std::uint8_t {
    Fade = 0, Move = 1, MoveX = 2, MoveY = 3, Scale = 4, VectorScale = 5, Rotate = 6, Colour = 7,
    Parameter = 8,
};

enum class ParameterKind : std::uint8_t { FlipHorizontal = 0, FlipVertical = 1, AdditiveBlend = 2 };

// Value slots by kind: F/MX/MY/S/R use 0 (start) and 1 (end); M and V use 0,1 (start x,y) and
// 2,3 (end x,y); C uses 0..2 (start rgb) and 3..5 (end rgb), each in 0..1.
struct StoryboardCommand {
    CommandKind kind = CommandKind::Fade;
    std::uint8_t param = 0; // a ParameterKind for Parameter commands
    std::array<float, 6> values{};
    std::int32_t easing = 0; // 0..35
    float start_time = 0;
    float end_time = 0;

    friend bool operator==(const StoryboardCommand&, const StoryboardCommand&) = default;
};

struct StoryboardLoop {
    std::vector<StoryboardCommand> commands; // times relative to the loop
    float start_time = 0;
    std::uint32_t loop_count = 1;
};

struct StoryboardTrigger {
    std::string trigger_name;
    std::vector<StoryboardCommand> commands;
    float start_time = -std::numeric_limits<float>::infinity();
    float end_time = std::numeric_limits<float>::infinity();
};

enum class ElementKind : std::uint8_t { Sprite, Animation };

struct StoryboardElement {
    ElementKind kind = ElementKind::Sprite;
    std::string path;
    std::vector<StoryboardCommand> commands;
    std::vector<StoryboardLoop> loops;
    std::vector<StoryboardTrigger> triggers;
    float x = 0;
    float y = 0;
    bool is_background = false;
    SpriteLayer layer = SpriteLayer::Background;
    StoryboardOrigin origin = StoryboardOrigin::Centre;
    // Animation only.
    std::uint32_t frame_count = 1;
    float frame_delay = 0;
    LoopType loop_type = LoopType::LoopForever;
};

struct StoryboardVideo {
    std::string path;
    float start_time = 0;
};

struct StoryboardSample {
    std::string path;
    float time = 0;
    std::int32_t layer = 0;
    float volume = 100;
};

struct Storyboard {
    std::vector<StoryboardElement> elements; // in the order they were closed
    std::vector<StoryboardVideo> videos;
    std::vector<StoryboardSample> samples;
    bool use_skin_sprites = false;
    std::optional<bool> widescreen;

    // Copies the commands of the sprite's trigger groups into its channels once per matching
    // event, shifted to the event's time, and empties the sprite's pending triggers. Firings
    // past the budget are dropped.
    static void resolve_triggers(SpriteTimeline& sprite, std::span<const TriggerEvent> events,
                                 TriggerBudget& budget);
    static void resolve_triggers(SpriteTimeline& sprite, std::span<const TriggerEvent> events);
};

} // namespace tarnwick::storyboard
