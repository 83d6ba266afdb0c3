#pragma once
// A parsed storyboard compiled for playback: one timeline per sprite, its commands spread over
// ten per-property channels sorted by start time, loops unrolled, trigger groups set aside
// until the play's events are known.

#include "tarnwick/storyboard/limits.hpp"
#include "tarnwick/storyboard/model.hpp"
#include "tarnwick/storyboard/sprite_state.hpp"

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick::storyboard {

struct SpriteTrigger {
    std::string trigger_name;
    std::vector<StoryboardCommand> commands;
    float start_time = -std::numeric_limits<float>::infinity();
    float end_time = std::numeric_limits<float>::infinity();
};

struct SpriteTimeline {
    std::string name; // the element's path
    std::vector<SpriteTrigger> pending_triggers;
    std::vector<StoryboardCommand> alpha_commands;
    std::vector<StoryboardCommand> x_commands;
    std::vector<StoryboardCommand> y_commands;
    std::vector<StoryboardCommand> scale_x_commands;
    std::vector<StoryboardCommand> scale_y_commands;
    std::vector<StoryboardCommand> rotation_commands;
    std::vector<StoryboardCommand> colour_commands;
    std::vector<StoryboardCommand> flip_h_commands;
    std::vector<StoryboardCommand> flip_v_commands;
    std::vector<StoryboardCommand> additive_commands;
    float x = 0;
    float y = 0;
    std::uint64_t trigger_command_count = 0;
    std::uint32_t frame_count = 1;
    float frame_delay = 0;
    std::optional<LoopType> loop_type; // absent for a still sprite
    float visible_start = std::numeric_limits<float>::infinity();
    float visible_end = -std::numeric_limits<float>::infinity();
    float anim_start = std::numeric_limits<float>::max(); // animation frames count from here
    bool always_visible = false;
    SpriteLayer layer = SpriteLayer::Background;
    StoryboardOrigin origin = StoryboardOrigin::Centre;

    // The sprite at time t, or nothing while it is hidden.
    std::optional<SpriteState> state_at(float t) const;

    std::array<std::vector<StoryboardCommand>*, 10> channels();
    std::array<const std::vector<StoryboardCommand>*, 10> channels() const;
};

struct CompiledStoryboard {
    std::vector<SpriteTimeline> sprites; // element order, stably sorted by layer
    std::vector<StoryboardSample> samples;
    std::uint64_t total_commands = 0;     // placed into channels; M, S and V count once
    std::uint64_t total_loop_repeats = 0; // sum of every loop group's count
    std::uint64_t video_count = 0;
    float storyboard_end = 0;
    bool widescreen = false;
};

CompiledStoryboard compile_timelines(Storyboard storyboard, const Limits& limits = {});

// Times never negative or NaN, and a command never ends before it starts.
void normalise_command_times(StoryboardCommand& command);
// Places a command in the channel(s) its kind feeds; M, S and V go into two.
void push_command(SpriteTimeline& sprite, const StoryboardCommand& command);
// Stable sort of every channel by start time.
void sort_channels(SpriteTimeline& sprite);

} // namespace tarnwick::storyboard
