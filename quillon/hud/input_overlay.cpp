/*
 * Shows three keys with their press state and press totals, in a built-in row or in skin images.
 * keys_down_at and key_counts_at look up the model at a time, update_keys turns changes of the key
 * state into press and release times, and the look functions turn those times into animation
 * values for the two draw functions. update_keys must therefore run before drawing in each frame.
 * Index i means the same key in the labels, colours, states and counts.
 */
#include "quillon/hud/input_overlay.hpp"

#include "quillon/draw/scene_vertex.hpp"
#include "quillon/draw/text.hpp"
#include "quillon/hud/number_font.hpp"
#include "quillon/lib/atlas_key.hpp"
#include "quillon/scene/fade.hpp"
#include "quillon/scene/num.hpp"

#include <algorithm>
#include <string>

namespace quillon::hud {

namespace {

using scene::f32;
using scene::fade_progress;

constexpr std::array<std::string_view, 3> labels = {"Z", "X", "C"};
constexpr std::array<Colour, 3> held_colours = {Colour{1.0f, 0.87058824f, 0.0f, 1.0f},
                                                Colour{1.0f, 0.87058824f, 0.0f, 1.0f},
                                                Colour{0.97254902f, 0.0f, 0.61960787f, 1.0f}};

} // namespace

// Needs snapshots sorted by time. With snapshots at 100 and 200, a time of 150 takes the one at
// 100, and 50 takes that one too, as nothing comes before it. The third key is the snapshot's
// flag.
KeysDown keys_down_at(const GameModel& model, double t) {
    const auto& snaps = model.snapshots;
    if (snaps.empty()) return {false, false, false};
    const auto end = std::partition_point(snaps.begin(), snaps.end(), [t](const Snapshot& s) { return s.time <= t; });
    const Snapshot& s = end == snaps.begin() ? snaps.front() : *std::prev(end);
    return {s.key1, s.key2, s.flag};
}

// Same search as in keys_down_at, but a time before the first entry gives zeros instead of that
// entry.
KeyCounts key_counts_at(const GameModel& model, double t) {
    const auto& counts = model.key_press_counts;
    const auto end =
        std::partition_point(counts.begin(), counts.end(), [t](const KeyPressCount& c) { return c.time <= t; });
    if (end == counts.begin()) return {0, 0, 0};
    const KeyPressCount& c = *std::prev(end);
    return {c.key1_presses, c.key2_presses, c.flag_presses};
}

// Only a change against the stored state counts, so a held key keeps its press time and its
// animation is not restarted every frame. The time stored is the frame's t, not the snapshot's,
// and a press that begins and ends between two calls leaves no trace.
void update_keys(KeySet& keys, const KeysDown& down, double t, bool track_ever_pressed) {
    for (std::size_t i = 0; i < keys.size(); ++i) {
        KeyState& k = keys[i];
        if (down[i] == k.down) continue;
        if (down[i]) {
            k.press = t;
            // Nothing here clears it again: it outlasts the release.
            if (track_ever_pressed) k.ever_pressed = true;
        } else {
            k.release = t;
        }
        k.down = down[i];
    }
}

BuiltinKeyLook builtin_key_look(const KeyState& key, double t) {
    // While held, the bar goes from 0.5 to full opacity within 10 ms and the shift from 0 to 1
    // within 60 ms.
    if (key.down) {
        const double quick = ease(Easing::QuintOut, fade_progress(t, key.press, 10));
        return {0.5 + 0.5 * quick, ease(Easing::QuintOut, fade_progress(t, key.press, 60)), quick};
    }
    // The release starts from the fully pressed values, however short the press was. At 125 of the
    // 250 ms the eased value is 1 - 0.5^4 = 0.9375, so alpha is about 0.53 and the shift about
    // 0.06.
    const double e250 = ease(Easing::QuartOut, fade_progress(t, key.release, 250));
    return {1.0 - 0.5 * e250, 1.0 - e250, 1.0 - ease(Easing::QuartOut, fade_progress(t, key.release, 200))};
}

double legacy_key_scale(const KeyState& key, double t) {
    if (key.down) return 1.0 - 0.25 * ease(Easing::EaseOut, fade_progress(t, key.press, 160));
    return 0.75 + 0.25 * ease(Easing::EaseOut, fade_progress(t, key.release, 160));
}

void draw_builtin_overlay(HudFrame& f, const KeySet& keys, const KeyCounts& counts) {
    const float s = f.s;
    const FontGlyphs& bold = f.atlas.font(FontFace::Exo2Bold);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const BuiltinKeyLook look = builtin_key_look(keys[i], f.t);
        // Keys are 52.5 units wide on a pitch of 54.5, which leaves 2 between them. The last one
        // ends at -197.5 + 2 * 54.5 + 52.5 = -36, so 36 units from the right edge.
        const float x = f.width - 197.5f * s + 54.5f * s * static_cast<float>(i);
        const float y = 659.25f * s + f32(look.shift) * s;
        const Colour bar{1, 1, 1, f32(look.alpha)};
        f.batch.line({x + 2.25f * s, y}, {x + 52.5f * s - 2.25f * s, y}, 2.25f * s, bar, bar, false);

        const float c = f32(look.label);
        const TextExtent label = measure_text(bold, labels[i], 15 * s, 0);
        // Half the measured size is added to keep the left edge at x and the top at 665.5 units.
        // The count below does the same from its bottom edge at 696.5, so more digits extend it to
        // the right only.
        f.batch.text(f.atlas, bold, labels[i], {x + label.width / 2, 665.5f * s + (label.bottom - label.top) / 2},
                     15 * s, {0.6f + 0.4f * c, 0.8666667f + 0.1333333f * c, 1, 1}, 0, false);

        const std::string count = std::to_string(counts[i]);
        const TextExtent number = measure_text(bold, count, 21 * s, 0);
        f.batch.text(f.atlas, bold, count, {x + number.width / 2, 696.5f * s - (number.bottom - number.top) / 2},
                     21 * s, {1, 1, 1, 1}, 0, false);
    }
}

void draw_legacy_overlay(HudFrame& f, const HudSkinCache& cache, const KeySet& keys, const KeyCounts& counts) {
    const float s = f.s;
    const float y0 = f.height / 2 - 64 * s;
    const float key_x = f.width - 24.5f * s;
    auto sprite = [&](const skin::SkinTexture& t, Point centre, Point size, float rotation, Colour colour) {
        f.batch.sprite(f.atlas, AtlasKey::skin(t.key), centre, size, rotation, colour, false,
                       mode_value(ShapeMode::Texture), 0, 0, 1, 1);
    };
    // Pixels over the image's resolution scale: 92 pixels at scale 2 are 46 units.
    auto skin_size = [](const skin::SkinTexture& t) {
        return Point{static_cast<float>(t.width) / t.scale, static_cast<float>(t.height) / t.scale};
    };
    if (cache.overlay_bg) {
        const Point size = skin_size(*cache.overlay_bg);
        // The image is turned by 90 degrees about its centre, so w becomes its extent downwards
        // and h its extent across. That is why the centre below uses h / 2 for x and w / 2 for y.
        const float w = size.x * 1.05f * s, h = size.y * s;
        // Turned upright against the right edge, its top at y0.
        sprite(*cache.overlay_bg, {f.width - h / 2, y0 + w / 2}, {w, h}, 90, {1, 1, 1, 1});
    }
    const FontGlyphs& semibold = f.atlas.font(FontFace::Exo2SemiBold);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const KeyState& key = keys[i];
        const Point centre{key_x, y0 + 30 * s + 47.8f * s * static_cast<float>(i)};
        if (cache.overlay_key) {
            // The scale applies to the key image alone; the letter or count on it keeps its size.
            const auto scale = f32(legacy_key_scale(key, f.t));
            const Point size = skin_size(*cache.overlay_key);
            sprite(*cache.overlay_key, centre, {size.x * s * scale, size.y * s * scale}, 0,
                   key.down ? held_colours[i] : Colour{1, 1, 1, 1});
        }
        // The letter gives way to the count after the first recorded press, and stays for good if
        // the skin has no entry font.
        if (key.ever_pressed && cache.entry_font) {
            const SkinNumberFont& font = *cache.entry_font;
            const std::string count = std::to_string(counts[i]);
            const float wt = number_text_width(font, count, false), he = number_font_height(font);
            // This call wants a left and a bottom edge, so half the width and half the tallest
            // digit's height are taken from the centre.
            draw_number_left(font, f.batch, f.atlas, count, centre.x - wt * s / 2, centre.y + he * s / 2, s,
                             cache.overlay_text_colour, false);
        } else {
            f.batch.text(f.atlas, semibold, labels[i], centre, 20 * s, cache.overlay_text_colour, 0, false);
        }
    }
}

} // namespace quillon::hud
