/*
 * Draws the shrinking ring around each object that is about to be hit. draw_approach_circles walks
 * the frame's range of candidate objects, filters out those with nothing to show, takes opacity
 * and scale from approach_state, and adds one sprite per ring to the batch. The image comes from
 * the skin when it has one, otherwise from the built-in atlas entry, whose size is corrected for
 * its empty margin. approach_span gives the window of time in which an object can have a ring, and
 * the drawing loop tests that same window again, so the two should change together.
 */
#include "quillon/scene/approach_circles.hpp"

#include "quillon/draw/scene_vertex.hpp"
#include "quillon/scene/debug_switch.hpp"
#include "quillon/scene/drawers.hpp"
#include "quillon/scene/fade.hpp"
#include "quillon/scene/hit_circles.hpp"
#include "quillon/scene/num.hpp"
#include "quillon/scene/scene.hpp"

#include <fmt/format.h>

#include <cmath>
#include <cstdio>

namespace quillon::scene {

namespace {

// The visible ring of the built-in image measures this many osu! pixels at scale 1: smaller
// beside a skin folder's circles, which are drawn from their 128-pixel images.
constexpr double builtin_base = 128.0;
constexpr double folder_base = 118.0;

// The share of the built-in image's width that its ring covers; a region of width 0 counts as
// wholly inked rather than dividing by it.
double ink_ratio(const TextureAtlas& atlas) {
    const AtlasKey key = AtlasKey::of(AtlasKeyKind::ApproachCircle);
    const AtlasRegion region = atlas.region_or_zero(key);
    const double region_width = region.x1 - region.x0;
    if (!(region_width > 0)) return 1.0;
    const InkRect ink = atlas.ink_or_zero(key);
    // A region 0.25 wide with ink 0.2 wide gives 0.8. The lower limit of 0.01 keeps the caller's
    // division by this ratio from enlarging the sprite more than a hundredfold.
    return nan_clamp((ink.x1 - ink.x0) / region_width, 0.01, 1.0);
}

} // namespace

// Opacity is a fade-in times a fade-out over the last 50 before start_time, with 0.9 as its
// ceiling, while the scale goes from 4 down to 1 across the whole preempt. The fade-in lasts twice
// the object's own but no longer than preempt: preempt 600 with fade_in 400 gives 600, and with
// hidden on, preempt 1000 gives 800.
ApproachState approach_state(const GameObject& object, double t, bool hidden) {
    const double appear = object.start_time - object.preempt;
    const double fade = hidden ? 0.4 * object.preempt : object.fade_in;
    const double fade2 = nan_min(2.0 * fade, object.preempt);
    ApproachState s;
    s.alpha = 0.9 * fade_progress(t, appear, fade2) * (1.0 - fade_progress(t, object.start_time - 50.0, 50.0));
    s.scale = 4.0 - 3.0 * fade_progress(t, appear, object.preempt);
    return s;
}

ShowSpan approach_span(const GameObject& object) {
    if (object.kind == ObjectKind::Spinner) return never_shown;
    return {object.start_time - object.preempt, object.start_time};
}

// With APPROACH_DEBUG set, one line per ring on standard error.
void draw_approach_circles(FrameContext& frame) {
    if (!frame.objects_drawable) return;
    Scene& scene = frame.scene;
    const Placement& placement = scene.placement;
    const TextureAtlas& atlas = frame.inputs.atlas;
    const double t = frame.t;
    const bool debug = debug_switch("APPROACH_DEBUG");
    const SkinDrawCache* cache = scene.skin_cache ? &*scene.skin_cache : nullptr;
    // There are three cases: a skin with its own ring, a skin without one, which uses the built-in
    // image at base 118, and no skin, which uses it at 128.
    const OptionalTexture* skin_ring = cache && cache->approach_circle ? &cache->approach_circle : nullptr;
    const double ink = skin_ring ? 1.0 : ink_ratio(atlas);
    const double base = cache ? folder_base : builtin_base;

    const IndexRange range = frame.approaches_in_view;
    for (std::size_t i = range.first; i < range.end; ++i) {
        const GameObject& object = frame.model.objects[i];
        if (object.kind == ObjectKind::Spinner) continue;
        // With hidden on, the first playable object alone keeps its ring.
        if (scene.hidden && object.index != frame.model.first_playable_index) continue;
        const double appear = object.start_time - object.preempt;
        // The range is contiguous and may hold objects outside their window, so each is tested.
        // Written as a negated condition, it also skips an object whose times are NaN.
        if (!(appear <= t && t <= object.start_time)) continue;
        // A slider's ring belongs to its head, so it goes once the head is judged, whatever the
        // state of the slider as a whole.
        const Judgement& j = object.kind == ObjectKind::Slider ? object.head_judgement : object.judgement;
        if (judged_by(j, t)) continue;
        const ApproachState s = approach_state(object, t, scene.hidden);
        if (!(s.alpha > min_visible_alpha)) continue;
        if (!std::isfinite(object.position.x) || !std::isfinite(object.position.y)) continue;

        const Colour c = colour_of(object.colour);
        // Each channel is lifted to 0.05 or more, so a black object colour still leaves a trace of
        // the ring's image.
        const Colour colour{nan_max(c.r, 0.05f), nan_max(c.g, 0.05f), nan_max(c.b, 0.05f),
                            static_cast<float>(s.alpha)};
        const Point centre = placement.to_target(object.position);
        const float k = static_cast<float>(s.scale);
        if (skin_ring) {
            const skin::SkinTexture& tex = **skin_ring;
            // The texture's scale is its pixel density: 256 pixels at scale 2 count as 128 units.
            // A scale of 0 or less, or NaN, is taken as 1, which avoids dividing by it.
            const float scale = tex.scale > 0 ? tex.scale : 1.0f;
            const float unit = object.scale * placement.osu_scale * k;
            const float w = static_cast<float>(tex.width) / scale * unit;
            const float h = static_cast<float>(tex.height) / scale * unit;
            frame.batch.sprite(atlas, AtlasKey::skin(tex.key), centre, {w, h}, 0, colour, false,
                               mode_value(ShapeMode::Texture), 0, 0, 1, 1);
            if (debug) {
                fmt::print(stderr,
                           "APPROACH obj={} t={} tex={}x{} adjust={} display={:.0f} objscale={:.2f} pf={:.2f} "
                           "scale={:.2f} -> w={:.0f} alpha={:.2f}\n",
                           object.index, t, tex.width, tex.height, tex.scale, static_cast<float>(tex.width) / scale,
                           object.scale, placement.osu_scale, k, w, s.alpha);
            }
        } else {
            // Dividing by the ink share makes the ring itself, not the whole image, measure base.
            // With base 128, ink 0.8, object scale 0.5, k = 2 and osu_scale 1.5, the side is 160 *
            // 1.5 = 240.
            const float side = static_cast<float>(base / ink) * object.scale * k * placement.osu_scale;
            frame.batch.sprite(atlas, AtlasKey::of(AtlasKeyKind::ApproachCircle), centre, {side, side}, 0, colour,
                               false, mode_value(ShapeMode::Texture), 0, 0, 1, 1);
            if (debug) {
                fmt::print(stderr,
                           "APPROACH-fallback obj={} t={} appear={} start={} preempt={} fade_in={} ink_ratio={:.3f} "
                           "target={} scale={:.2f} size={:.0f} alpha={:.2f} pos=[{}, {}]\n",
                           object.index, t, appear, object.start_time, object.preempt, object.fade_in, ink, base, k,
                           side, s.alpha, object.position.x, object.position.y);
            }
        }
        // Reached only after a sprite was added, so skipped objects are not counted.
        ++scene.counts.approach_circles;
    }
}

} // namespace quillon::scene
