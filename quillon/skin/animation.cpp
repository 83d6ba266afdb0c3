/*
 * Loads numbered frames from a skin provider and picks the one to show at a time. `load_animation`
 * returns a value only once it holds at least one frame, and `frame_at` relies on that, since it
 * takes a remainder by the frame count and indexes without a check.
 */
#include "quillon/skin/animation.hpp"

#include "platform/sys/num.hpp"
#include "quillon/skin/white_space.hpp"

#include <cmath>
#include <string>

namespace quillon::skin {
namespace {

// The skin's frame rate, when AnimationFramerate gives a number.
std::optional<double> skin_frame_rate(const SkinProvider& provider) {
    const auto answer = provider.lookup(lookup::Setting{SkinSetting::AnimationFramerate});
    if (!answer) return std::nullopt;
    if (const auto* number = std::get_if<double>(&*answer)) return *number;
    if (const auto* single = std::get_if<float>(&*answer)) return *single;
    if (const auto* integer = std::get_if<std::int64_t>(&*answer)) return static_cast<double>(*integer);
    if (const auto* raw = std::get_if<value::RawText>(&*answer)) return lumo::parse_f64(trim(raw->text));
    return std::nullopt;
}

} // namespace

SkinTexture AnimatedTexture::frame_at(double t) const {
    // Flooring, not truncating, puts -1 ms in frame -1 rather than 0; the saturating cast keeps
    // huge quotients within range.
    const auto k = lumo::saturating_cast<std::int64_t>(std::floor(t / frame_duration));
    const auto count = static_cast<std::int64_t>(frames.size());
    std::int64_t index = 0;
    if (looping) {
        index = k % count;
        // The remainder keeps the sign of k: with 3 frames, k = -1 gives -1, which becomes 2, the
        // last frame.
        if (index < 0) index += count;
    } else if (k > 0) {
        index = k < count - 1 ? k : count - 1;
    }
    return frames[static_cast<std::size_t>(index)];
}

std::optional<AnimatedTexture> load_animation(const SkinProvider& provider, std::string_view name, bool animatable,
                                              bool looping, bool use_skin_frame_rate, std::string_view separator) {
    AnimatedTexture out;
    out.looping = looping;
    if (animatable) {
        const std::string stem = std::string(name) + std::string(separator);
        for (std::size_t i = 0;; ++i) {
            auto frame = provider.texture(stem + std::to_string(i));
            // Loading ends at the first gap, so with 0, 1 and 3 present only two frames load.
            if (!frame) break;
            out.frames.push_back(*frame);
        }
    }
    if (!out.frames.empty()) {
        if (use_skin_frame_rate) {
            const auto rate = skin_frame_rate(provider);
            // Eight frames without a usable rate last 125 ms each; the test for a positive rate
            // also prevents a division by zero.
            out.frame_duration = rate && *rate > 0.0 ? 1000.0 / *rate : 1000.0 / static_cast<double>(out.frames.size());
        }
        return out;
    }
    const auto single = provider.texture(name);
    if (!single) return std::nullopt;
    out.frames.push_back(*single);
    return out;
}

} // namespace quillon::skin
