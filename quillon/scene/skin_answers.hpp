#pragma once
// The skin's answers the scene reads beyond single images and values: animations of numbered
// frames, skin.ini switches, and the prefix and overlap of a number font. Everything is asked
// through a provider's `texture` and `lookup`, so any skin can stand behind it, and nothing
// here fails: a missing or malformed answer gives the stated default.

#include "quillon/skin/skin.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillon::scene {

struct AnimatedTexture {
    std::vector<skin::SkinTexture> frames;  // never empty
    double frame_duration = 0;              // ms per frame
    bool looping = false;

    friend bool operator==(const AnimatedTexture&, const AnimatedTexture&) = default;
};

inline constexpr double sixty_fps_frame = 1000.0 / 60.0;

// Frames name + separator + 0, 1, ... while they exist (when animatable), else the plain name as
// one frame. With the skin frame rate the frames last 1000 / AnimationFramerate ms when that
// is positive, else the animation lasts one second; without it, 1/60 s each.
std::optional<AnimatedTexture> load_animation(const skin::SkinProvider& provider, std::string_view name,
                                              bool animatable, bool looping, bool use_skin_frame_rate,
                                              std::string_view separator);

// A skin.ini switch: a Bool, or raw text "true" / "false" in any case or a decimal integer
// (non-zero is true). Anything else is no answer.
std::optional<bool> skin_value_as_bool(const std::optional<skin::SkinValue>& value);

// A number read from Integer, Number and Float answers, or from raw text.
std::optional<double> skin_value_as_number(const std::optional<skin::SkinValue>& value);

enum class NumberFont : std::uint8_t { ScoreEntry = 0, Score = 1, Combo = 2, HitCircle = 3 };

// The font's glyph prefix ("default", "score", ...) as the skin states it, unchanged.
std::string number_font_prefix(const skin::SkinProvider& provider, NumberFont font);
// The font's overlap in skin pixels.
float number_font_overlap(const skin::SkinProvider& provider, NumberFont font);

} // namespace quillon::scene
