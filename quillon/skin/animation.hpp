#pragma once
// Animations made of numbered frame images ("followpoint-0", "followpoint-1", …) and the frame
// shown at a time. An animation holds copies of its frame records, not references into the skin.

#include "quillon/skin/skin.hpp"
#include "quillon/skin/texture.hpp"

#include <optional>
#include <string_view>
#include <vector>

namespace quillon::skin {

// 1000 / 60 ms: a frame at 60 frames per second.
inline constexpr double default_frame_duration = 1000.0 / 60.0;

struct AnimatedTexture {
    std::vector<SkinTexture> frames;  // never empty
    double frame_duration = default_frame_duration;  // milliseconds per frame
    bool looping = false;

    // The frame at t milliseconds: a looping animation counts back from its last frame before 0,
    // one that does not loop holds its first frame before 0 and its last after the end. NaN,
    // infinities and a zero duration all give a defined frame.
    SkinTexture frame_at(double t) const;

    friend bool operator==(const AnimatedTexture&, const AnimatedTexture&) = default;
};

// The frames name{separator}0, name{separator}1, … while the provider has them (when
// animatable), else the plain name as one frame; none when neither exists. With the skin frame
// rate, AnimationFramerate sets the duration, or the frames share one second when it gives no
// positive rate.
std::optional<AnimatedTexture> load_animation(const SkinProvider& provider, std::string_view name, bool animatable,
                                              bool looping, bool use_skin_frame_rate, std::string_view separator);

} // namespace quillon::skin
