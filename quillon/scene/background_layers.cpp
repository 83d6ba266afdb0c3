/*
 * Queues the picture layers that cover the whole target: the background first, then the
 * storyboard, then the letterbox bars, so later ones lie over earlier ones. The storyboard's
 * foreground is a separate call because it belongs above the playfield. The texture layers share
 * one helper, whose result is added to the frame counters as 0 or 1, so a layer without an atlas
 * region is not counted.
 */
#include "quillon/scene/background_layers.hpp"

#include "quillon/draw/scene_vertex.hpp"
#include "quillon/scene/break_lighten.hpp"
#include "quillon/scene/num.hpp"
#include "quillon/scene/scene.hpp"

namespace quillon::scene {

namespace {

// A sprite over the whole target, when the atlas holds the region: the flags that ask for a
// region and the atlas build that reserves it are set apart, so a mismatch draws nothing.
bool full_target_sprite(const Scene& scene, const TextureAtlas& atlas, AtlasKeyKind kind, Colour colour,
                        ShapeMode mode, DrawBatch& batch) {
    const AtlasKey key = AtlasKey::of(kind);
    if (atlas.region(key) == nullptr) return false;
    const Placement& p = scene.placement;
    batch.sprite(atlas, key, {p.width / 2, p.height / 2}, {p.width, p.height}, 0, colour, false, mode_value(mode), 0,
                 0, 1, 1);
    return true;
}

} // namespace

void draw_background_layers(const Scene& scene, const GameModel& model, const TextureAtlas& atlas,
                            DrawBatch& batch, double t, FrameCounts& counts) {
    if (scene.background_opacity) {
        // When the storyboard owns the background, b stays 0 and the sprite is still queued with
        // alpha 1, as a black base. Otherwise an opacity of 0.4 reaches 0.7 at the full break
        // lightening of 0.3, while 0.9 stops at 1.
        float b = 0.0f;
        if (!scene.storyboard_owns_background) {
            b = *scene.background_opacity;
            // Capped, not floored: the opacity is already at least 0.
            if (scene.break_lighten) b = nan_min(b + break_lighten_at(model, t), 1.0f);
        }
        counts.background +=
            full_target_sprite(scene, atlas, AtlasKeyKind::Background, {b, b, b, 1}, ShapeMode::Texture, batch);
    }
    if (scene.storyboard_present) {
        counts.storyboard += full_target_sprite(scene, atlas, AtlasKeyKind::Storyboard, {1, 1, 1, 1},
                                                ShapeMode::PremultipliedTexture, batch);
    }
    if (scene.letterbox_in_breaks && !model.breaks.empty()) {
        const double a = letterbox_alpha(model.breaks, t);
        if (a > letterbox_min_alpha) {
            // Each bar takes an eighth of the height: on a target 1080 high they cover 0 to 135
            // and 945 to 1080.
            const float w = scene.placement.width, h = scene.placement.height, bar = 0.125f * h;
            const Colour black{0, 0, 0, static_cast<float>(a)};
            const std::array<Colour, 4> colours = {black, black, black, black};
            batch.quad({Point{0, 0}, Point{w, 0}, Point{w, bar}, Point{0, bar}}, colours, false);
            batch.quad({Point{0, h - bar}, Point{w, h - bar}, Point{w, h}, Point{0, h}}, colours, false);
            counts.letterbox_bars += 2;
        }
    }
}

void draw_storyboard_foreground(const Scene& scene, const TextureAtlas& atlas, DrawBatch& batch,
                                FrameCounts& counts) {
    if (!scene.storyboard_overlay) return;
    counts.storyboard_foreground += full_target_sprite(scene, atlas, AtlasKeyKind::StoryboardForeground,
                                                       {1, 1, 1, 1}, ShapeMode::PremultipliedTexture, batch);
}

} // namespace quillon::scene
