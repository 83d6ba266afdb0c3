#pragma once
// How a judgement looks at a given age: the built-in words and colours, the growth and sinking
// of a word, the pop of a nested part's disc, and the pop, fall and tilt of a skin's image.

#include "quillon/lib/colour.hpp"
#include "quillon/scene/time_window.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

namespace quillon::scene {

// The built-in word of a result ("" for none) and its colour (alpha 1).
std::string_view judgement_word(std::uint8_t result);
Colour judgement_colour(std::uint8_t result);

// A built-in word at `age` ms: its size over 20 osu! pixels, how far it has sunk (osu! pixels)
// and its alpha; nothing once it has faded.
struct WordLook {
    double size = 1;
    double sink = 0;
    double alpha = 0;
};
std::optional<WordLook> judgement_word_look(std::uint8_t result, double age);

// A nested part's disc: its radius over 6 osu! pixels and its alpha; nothing after 600 ms.
struct DiscLook {
    double radius = 1;
    double alpha = 0;
};
std::optional<DiscLook> judgement_disc_look(double age);

// Which of the four skin judgement animations (hit0, hit50, hit100, hit300) a result shows.
std::optional<std::size_t> judgement_image_slot(std::uint8_t result);

// A skin judgement image at `age`: alpha, scale, the fall (osu! pixels before the record scale)
// and the tilt in degrees; nothing once faded. `frames` is the animation's frame count; only a
// single image pops. The miss image falls and tilts with a skin version above 1.0, each miss by
// its own angle drawn from its time.
struct ImageLook {
    double alpha = 0;
    double scale = 1;
    double fall = 0;
    double rotation = 0;
};
std::optional<ImageLook> judgement_image_look(std::uint8_t result, double age, std::size_t frames, double version,
                                              double time);

// The times over which a judgement marked at `time` can show in any look, its hit particles
// included: from its time to a millisecond past the longest look (the built-in word's 1800 ms),
// the millisecond keeping the last frame whatever the rounding of t − time.
ShowSpan judgement_mark_span(double time);

} // namespace quillon::scene
