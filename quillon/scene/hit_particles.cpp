/*
 * Computes the rings of a hit burst from the judgement mark and the time alone, and draws them for
 * scenes without a skin cache. draw_hit_particles asks hit_particle_burst for the rings of each
 * mark in view, in units before scaling, then moves them to the hit position and scales them. No
 * particle is stored between frames.
 */
#include "quillon/scene/hit_particles.hpp"

#include "platform/sys/num.hpp"
#include "quillon/scene/drawers.hpp"
#include "quillon/scene/num.hpp"
#include "quillon/scene/scene.hpp"

#include <cmath>
#include <numbers>

namespace quillon::scene {

namespace {

using pellory::HitResult;

struct BurstStyle {
    std::size_t large = 0;
    std::size_t small = 0;
    double spread = 0;
    Colour colour;
};

constexpr double large_radius = 7.0;
constexpr double small_radius = 4.5;

std::optional<BurstStyle> burst_style(std::uint8_t result) {
    switch (static_cast<HitResult>(result)) {
    case HitResult::Meh: return BurstStyle{3, 0, 15.6, {255.0f / 255, 204.0f / 255, 34.0f / 255, 1}};
    case HitResult::Ok: return BurstStyle{4, 0, 31.2, {136.0f / 255, 179.0f / 255, 0, 1}};
    case HitResult::Good: return BurstStyle{4, 0, 31.2, {179.0f / 255, 217.0f / 255, 68.0f / 255, 1}};
    default: return std::nullopt;
    }
}

} // namespace

std::uint64_t particle_seed(double time, float x, float y) {
    const auto us = lumo::saturating_cast<std::uint64_t>(time * 1000.0);
    const auto ux = lumo::saturating_cast<std::uint64_t>(x);
    const auto uy = lumo::saturating_cast<std::uint64_t>(y);
    // The last bit is forced on, so the seed is never 0. Time 1 ms, x 2 and y 3 give 1000, 131072
    // and 12884901888, mixed to 12885033961.
    return (us ^ (ux << 16) ^ (uy << 32)) | 1;
}

std::uint64_t miss_tilt_seed(double time) {
    return (lumo::saturating_cast<std::uint64_t>(time) * 0x9e3779b97f4a7c15ull) | 1;
}

std::size_t hit_particle_burst(const JudgementMark& mark, double t, std::array<ParticleRing, max_particle_rings>& out) {
    if (mark.small) return 0;
    const auto style = burst_style(mark.result);
    if (!style) return 0;
    const double age = t - mark.time;
    if (!(age >= 0.0 && age <= 1000.0)) return 0;
    // Distance starts at 0.3 of its full value and reaches it at 600 ms; at 300 ms it is already
    // 0.98. The fade is steep too: 0.03 is left at 500 ms.
    const double burst = 0.3 + 0.7 * (1.0 + std::pow(nan_min(age / 600.0, 1.0) - 1.0, 5.0));
    const double fade = std::pow(1.0 - nan_min(age / 1000.0, 1.0), 5.0);
    Mmix random(particle_seed(mark.time, mark.position.x, mark.position.y));
    std::size_t n = 0;
    // Each ring takes two draws, angle first and distance second. Changing their order or number
    // changes every burst. An Ok ring ends between 15.6 and 31.2 from the hit.
    auto ring = [&](double radius) {
        const double angle = 2.0 * std::numbers::pi * random.next();
        const double distance = (0.5 * random.next() + 0.5) * style->spread * burst;
        out[n++] = {{static_cast<float>(std::cos(angle) * distance), static_cast<float>(std::sin(angle) * distance)},
                    static_cast<float>(radius),
                    {style->colour.r, style->colour.g, style->colour.b, static_cast<float>(fade)}};
    };
    // The check against the array's size keeps a larger style from writing past its end.
    for (std::size_t i = 0; i < style->large && n < out.size(); ++i) ring(large_radius);
    for (std::size_t i = 0; i < style->small && n < out.size(); ++i) ring(small_radius);
    return n;
}

void draw_hit_particles(FrameContext& frame) {
    Scene& scene = frame.scene;
    if (scene.skin_cache) return;
    const Placement& place = scene.placement;
    std::array<ParticleRing, max_particle_rings> rings;
    const IndexRange range = frame.marks_in_view;
    for (std::size_t i = range.first; i < range.end; ++i) {
        const JudgementMark& mark = frame.model.judgement_marks[i];
        const std::size_t n = hit_particle_burst(mark, frame.t, rings);
        if (n == 0) continue;
        const Point at = place.to_target(mark.position);
        // Offset, radius and thickness share this factor, so the burst keeps its shape on small
        // and large objects.
        const float k = place.osu_scale * mark.scale;
        for (std::size_t i = 0; i < n; ++i) {
            const ParticleRing& r = rings[i];
            frame.batch.ring(at + Point{r.offset.x * k, r.offset.y * k}, r.radius * k, 4.0f * k, r.colour, r.colour,
                             true);
        }
        scene.counts.particles += static_cast<std::uint32_t>(n);
    }
}

} // namespace quillon::scene
