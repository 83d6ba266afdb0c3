#pragma once
// Hit circles, and through the same routine the head of every slider: the fade in, the Hidden
// fade, the fades after a hit or a miss, and the look in the two styles. The skin style stacks
// the folder's circle image tinted with the combo colour, its overlay and the combo number; the
// built-in style builds the circle from discs and rings and plays a hit as an elastic pulse, a
// flash and a glow.

#include "quillon/draw/draw_batch.hpp"
#include "quillon/game/game_object.hpp"
#include "quillon/lib/texture_atlas.hpp"
#include "quillon/scene/placement.hpp"
#include "quillon/scene/skin_draw_cache.hpp"
#include "quillon/scene/time_window.hpp"

#include <cstdint>

namespace quillon::scene {

// Anything at or below this opacity is not drawn.
inline constexpr double min_visible_alpha = 0.003;

// The model holds the whole play's judgements from the start: one counts from its time on.
inline bool judged_by(const Judgement& j, double t) { return j.result != pellory::not_judged && t >= j.time; }
inline bool hit_by(const Judgement& j, double t) { return judged_by(j, t) && pellory::is_hit(j.result); }

inline Colour colour_of(const Rgba& c) { return {c[0], c[1], c[2], c[3]}; }
// The RGB of c scaled by k, with alpha a: the darker shades of a combo colour.
inline Colour rgb_times(Colour c, float k, float a) { return {c.r * k, c.g * k, c.b * k, a}; }

// The Hidden fade of a circle: whole until 40 % of the preempt, gone at 70 %.
double hidden_circle_factor(double appear, double preempt, double t);

// What the frame knows of the settings a circle's fades depend on.
struct CircleFades {
    bool hidden = false;
    bool hit_animations = true;
    bool skin_folder = false;  // a skin cache exists
};

// The opacity of a hit circle at t: fade in (shorter under Hidden), the Hidden fade, and the
// fade after its hit or miss; 0 before it appears and long after its judgement.
double circle_alpha(const GameObject& object, double t, const CircleFades& fades);

// The times outside of which a circle's opacity is 0 whatever the settings; a span that never
// shows for any other kind of object.
ShowSpan circle_span(const GameObject& object);

struct CircleLook {
    Colour colour;                 // the combo colour
    float alpha = 1;
    std::int32_t combo_number = 0; // 0 or below: no number
    bool plain_circle = true;      // off for a slider head
    bool hit = false;              // judged as a hit by now
    bool hit_animations = true;
    double judged_time = 0;
    double t = 0;
};

// Draws one circle at the object's position in the skin style when `cache` has the base image,
// else in the built-in style. A circle at a position that is not finite is not drawn.
// Returns whether it drew.
bool draw_hit_circle(const SkinDrawCache* cache, const TextureAtlas& atlas, DrawBatch& batch,
                     const Placement& placement, const GameObject& object, const CircleLook& look);

} // namespace quillon::scene
