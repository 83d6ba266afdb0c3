// The judgement of each object or part where it was judged, above the objects: the skin's hit
// images, or without them a disc for a nested part and a word for a whole object.

#include "quillon/scene/drawers.hpp"
#include "quillon/scene/fade.hpp"
#include "quillon/scene/hit_particles.hpp"
#include "quillon/scene/judgement_looks.hpp"
#include "quillon/scene/num.hpp"
#include "quillon/scene/scene.hpp"

#include <cmath>

namespace quillon::scene {

namespace {

using pellory::HitResult;

constexpr Colour rgb(int r, int g, int b) { return {r / 255.0f, g / 255.0f, b / 255.0f, 1}; }
constexpr Colour miss_red = rgb(255, 0, 0);
constexpr Colour hit_blue = rgb(102, 204, 255);
constexpr Colour bonus_cyan = rgb(153, 238, 255);

constexpr double judgement_min_alpha = 0.003;

// Checks the range before the cast: a byte above IgnoreHit is no known result and counts as not
// miss-like.
bool miss_like(std::uint8_t result) {
    return result <= pellory::to_byte(HitResult::IgnoreHit) && pellory::is_miss_like(static_cast<HitResult>(result));
}

} // namespace

// An empty word makes draw_judgements skip a whole object's mark, which is how unlisted results
// stay silent.
std::string_view judgement_word(std::uint8_t result) {
    switch (static_cast<HitResult>(result)) {
    case HitResult::Miss: return "MISS";
    case HitResult::Meh: return "MEH";
    case HitResult::Ok: return "OK";
    case HitResult::Good: return "GOOD";
    case HitResult::Great: return "GREAT";
    case HitResult::Perfect: return "PERFECT";
    case HitResult::LargeTickMiss: return "SLIDER BREAK";
    case HitResult::LargeTickHit: return "L TICK";
    case HitResult::SmallTickHit: return "S TICK";
    case HitResult::SmallBonus: return "S BONUS";
    case HitResult::LargeBonus: return "L BONUS";
    case HitResult::IgnoreMiss: return "SLIDER BREAK";
    default: return "";
    }
}

Colour judgement_colour(std::uint8_t result) {
    switch (static_cast<HitResult>(result)) {
    case HitResult::Miss:
    case HitResult::LargeTickMiss:
    case HitResult::IgnoreMiss: return miss_red;
    case HitResult::Meh: return rgb(255, 204, 34);
    case HitResult::Ok: return rgb(136, 179, 0);
    case HitResult::Good: return rgb(179, 217, 68);
    case HitResult::Great:
    case HitResult::Perfect:
    case HitResult::LargeTickHit:
    case HitResult::SmallTickHit:
    // A slider tail hit has a colour but no word, so without a skin image it shows as a nested
    // part's disc and not as text.
    case HitResult::SliderTailHit: return hit_blue;
    default: return bonus_cyan;
    }
}

// Alpha falls over 800 ms for every result, and the threshold ends the word just before that. A
// hit word grows fast and then levels off: at 400 ms its size is 1.14 and its alpha 0.5.
std::optional<WordLook> judgement_word_look(std::uint8_t result, double age) {
    if (!(age >= 0.0 && age <= 1800.0)) return std::nullopt;
    const double alpha = 1.0 - fade_progress(age, 0.0, 800.0);
    if (!(alpha > judgement_min_alpha)) return std::nullopt;
    if (miss_like(result)) {
        // A miss shrinks from 1.6 × in its first 100 ms and sinks with a late, steep curve.
        const double x = nan_min(age / 100.0, 1.0);
        // At 50 ms the size is 1.45. The fifth power holds the word almost still at first: it has
        // sunk 3.1 at 400 ms, of 100 in all.
        return WordLook{1.6 - 0.6 * x * x, 100.0 * std::pow(fade_progress(age, 0.0, 800.0), 5.0), alpha};
    }
    return WordLook{1.0 + 0.2 * (1.0 + std::pow(nan_min(age / 1800.0, 1.0) - 1.0, 5.0)), 0.0, alpha};
}

// Must outlast the images, at most 1100 ms, and the particles, 1000 ms, or marks would leave the
// window while still showing.
ShowSpan judgement_mark_span(double time) { return {time, time + 1801.0}; }

std::optional<DiscLook> judgement_disc_look(double age) {
    if (!(age >= 0.0 && age <= 600.0)) return std::nullopt;
    const double x = fade_progress(age, 0.0, 150.0);
    // The radius shrinks from 1.4 to 1 in 150 ms while alpha falls evenly: at 75 ms they are 1.1
    // and 0.875.
    return DiscLook{1.4 - 0.4 * x * (2.0 - x), 1.0 - age / 600.0};
}

// Good shares the hit100 image. Results with no slot, such as ticks that were hit, fall back to
// the disc or the word.
std::optional<std::size_t> judgement_image_slot(std::uint8_t result) {
    switch (static_cast<HitResult>(result)) {
    case HitResult::Miss:
    case HitResult::LargeTickMiss:
    case HitResult::IgnoreMiss: return 0;
    case HitResult::Meh: return 1;
    case HitResult::Ok:
    case HitResult::Good: return 2;
    case HitResult::Great:
    case HitResult::Perfect: return 3;
    default: return std::nullopt;
    }
}

std::optional<ImageLook> judgement_image_look(std::uint8_t result, double age, std::size_t frames, double version,
                                              double time) {
    const bool tick_miss = result == pellory::to_byte(HitResult::LargeTickMiss) ||
                           result == pellory::to_byte(HitResult::IgnoreMiss);
    // A missed tick starts to fade after 250 ms, other results after 500 ms. The fade takes 600
    // ms, so the looks end by 850 and 1100 ms.
    const double hold = tick_miss ? 250.0 : 500.0;
    if (!(age >= 0.0 && age <= hold + 600.0)) return std::nullopt;
    ImageLook look;
    look.alpha = fade_progress(age, 0.0, 120.0) * (1.0 - fade_progress(age, hold, 600.0));
    if (!(look.alpha > judgement_min_alpha)) return std::nullopt;
    // An animation of several frames brings its own movement, so it gets the fade alone, without
    // pop, fall or tilt.
    if (frames > 1) return look;
    const double pop = nan_min(age / 100.0, 1.0);
    if (tick_miss) {
        look.scale = 1.2 - 0.2 * pop * pop;
    } else if (result == pellory::to_byte(HitResult::Miss)) {
        look.scale = 1.6 - 0.6 * pop * pop;
        if (version > 1.0) {
            const double fall = fade_progress(age, 0.0, 1100.0);
            // The image starts 5 above the hit position and speeds up downwards: 15 below it at
            // 550 ms and 75 at 1100 ms.
            look.fall = 80.0 * fall * fall - 5.0;
            // Seeding from the mark's time gives the same angle on each frame; misses in the same
            // millisecond tilt alike.
            Mmix random(miss_tilt_seed(time));
            const double r = 17.2 * random.next() - 8.6;
            const double late = fade_progress(age, 120.0, 980.0);
            // The angle r, within 8.6 degrees either way, is reached at 120 ms. The squared term
            // then adds the same again by 1100 ms.
            look.rotation = r * (fade_progress(age, 0.0, 120.0) + late * late);
        }
    } else if (age < 96.0) {
        // The image pops in from 0.6, is at 0.85 after 48 ms and peaks at 1.1 at 96 ms. From 144
        // ms on the scale stays at its default of 1.
        look.scale = 0.6 + 0.5 * age / 96.0;
    } else if (age < 120.0) {
        look.scale = 1.1 - 0.2 * (age - 96.0) / 24.0;
    } else if (age < 144.0) {
        look.scale = 0.95 + 0.05 * (age - 120.0) / 24.0;
    }
    return look;
}

// Draws marks in list order, so later ones lie on top. Each mark takes one of three looks: the
// skin's image if there is one, else a disc for a nested part or a word for a whole object.
void draw_judgements(FrameContext& frame) {
    Scene& scene = frame.scene;
    const Placement& place = scene.placement;
    const TextureAtlas& atlas = frame.inputs.atlas;
    const SkinDrawCache* cache = scene.skin_cache ? &*scene.skin_cache : nullptr;
    const IndexRange range = frame.marks_in_view;
    for (std::size_t i = range.first; i < range.end; ++i) {
        const JudgementMark& mark = frame.model.judgement_marks[i];
        const double age = frame.t - mark.time;
        // Marks exist from the start of the play, so those still ahead of the frame's time are
        // passed over here.
        if (!(age >= 0.0)) continue;
        const auto result = static_cast<HitResult>(mark.result);
        if (scene.builtin_skin && (result == HitResult::Great || result == HitResult::Perfect)) continue;
        const Point at = place.to_target(mark.position);
        const float k = place.osu_scale * mark.scale;

        const auto slot = judgement_image_slot(mark.result);
        if (cache && slot && cache->judgement_images[*slot]) {
            const skin::AnimatedTexture& anim = *cache->judgement_images[*slot];
            const auto look = judgement_image_look(mark.result, age, anim.frames.size(), cache->version, mark.time);
            // Once an image exists for the result, its end is final: the mark does not fall back
            // to the disc or the word.
            if (!look) continue;
            const skin::SkinTexture tex = anim.frame_at(age);
            // Dividing by the image's own scale makes a double-resolution image appear at the same
            // size as a normal one.
            const float size = k * static_cast<float>(look->scale) / tex.scale;
            frame.batch.sprite(atlas, AtlasKey::skin(tex.key), at + Point{0, static_cast<float>(look->fall) * k},
                               {static_cast<float>(tex.width) * size, static_cast<float>(tex.height) * size},
                               static_cast<float>(look->rotation), {1, 1, 1, static_cast<float>(look->alpha)}, false,
                               0, 0, 0, 1, 1);
            ++scene.counts.judgements;
            continue;
        }

        const Colour colour = judgement_colour(mark.result);
        if (mark.small) {
            const auto disc = judgement_disc_look(age);
            if (!disc) continue;
            const Colour c{colour.r, colour.g, colour.b, static_cast<float>(disc->alpha)};
            frame.batch.disc(at, 6.0f * k * static_cast<float>(disc->radius), c, c, true);
            ++scene.counts.judgements;
            continue;
        }
        const std::string_view word = judgement_word(mark.result);
        const auto look = judgement_word_look(mark.result, age);
        if (word.empty() || !look) continue;
        const Colour c{colour.r, colour.g, colour.b, static_cast<float>(look->alpha)};
        frame.batch.text(atlas, atlas.font(FontFace::Exo2Bold), word,
                         at + Point{0, static_cast<float>(look->sink) * place.osu_scale},
                         20.0f * k * static_cast<float>(look->size), c, 5.0f * k, true);
        ++scene.counts.judgements;
    }
}

} // namespace quillon::scene
