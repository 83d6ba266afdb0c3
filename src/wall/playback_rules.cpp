#include "src/wall/playback_rules.hpp"

#include <algorithm>
#include <cmath>
#include <variant>

namespace lumo::wall {

double pan_of_x(double x) {
    if (std::isnan(x)) return 0.0;
    const double raw = (x / 512.0 - 0.5) * 1.6;
    // std::round rounds halves away from zero.
    return std::clamp(std::round(raw * 100.0) / 100.0, -1.0, 1.0);
}

double one_shot_gain(std::int32_t volume_percent, double effect_gain) {
    return static_cast<double>(std::max(volume_percent, 5)) / 100.0 * effect_gain;
}

double storyboard_gain(float volume_percent, double effect_gain) {
    const double v = std::isnan(volume_percent) ? 0.0 : static_cast<double>(volume_percent) / 100.0;
    return std::clamp(v, 0.0, 1.0) * effect_gain;
}

bool seek_resets_video(double jump_ms) { return jump_ms < -500.0 || jump_ms > 2000.0; }

std::size_t hitsounds_through(std::span<const quillon::hitsound::HitsoundEvent> events, double t) {
    return static_cast<std::size_t>(
        std::upper_bound(events.begin(), events.end(), t, [](double at, const auto& e) { return at < e.time; }) -
        events.begin());
}

std::size_t storyboard_sounds_through(std::span<const StoryboardSound> sounds, double t) {
    return static_cast<std::size_t>(
        std::upper_bound(sounds.begin(), sounds.end(), t,
                         [](double at, const auto& s) { return at < static_cast<double>(s.start_ms); }) -
        sounds.begin());
}

std::optional<std::size_t> wanted_span(const quillon::hitsound::LoopingSound& loop, double t) {
    const auto& spans = loop.spans;
    const auto after = std::upper_bound(spans.begin(), spans.end(), t,
                                        [](double at, const auto& span) { return at < span.first; });
    if (after == spans.begin()) return std::nullopt;
    const auto k = static_cast<std::size_t>(after - spans.begin()) - 1;
    const auto [start, end] = spans[k];
    const bool spinner = std::holds_alternative<quillon::hitsound::SpinnerSource>(loop.source);
    if (t >= start && (t <= end || (spinner && t <= end + spinner_tail_ms))) return k;
    return std::nullopt;
}

} // namespace lumo::wall
