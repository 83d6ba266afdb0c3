#pragma once
// Enlarging a track's background to cover the render target before it goes into the atlas.

#include "quillon/lib/rgba_image.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace quillon {

enum class Anime4kPreset : std::uint8_t { A, Aa, B, Bb, C, Ca };
enum class Anime4kSize : std::uint8_t { S, M, L, Vl, Ul };

// How video frames and backgrounds are enlarged: not at all, FSR 1.0, or the Anime4K chain of a
// preset at a network size. The settings carry it as text (parse).
struct UpscaleMode {
    enum class Kind : std::uint8_t { Off, Fsr1, Anime4k };
    Kind kind = Kind::Off;
    Anime4kPreset preset = Anime4kPreset::A; // Anime4k only
    Anime4kSize size = Anime4kSize::M;       // Anime4k only
    friend bool operator==(const UpscaleMode&, const UpscaleMode&) = default;

    static constexpr UpscaleMode anime4k(Anime4kPreset preset, Anime4kSize size) {
        return UpscaleMode{Kind::Anime4k, preset, size};
    }

    // Byte-wise and case-sensitive: an optional size suffix after the last "-" ("s", "m", "l",
    // "vl", "ul"), then "fsr" / "fsr1" or "anime4k" with an optional "-" preset. Anything else,
    // the empty text included, is Off.
    static UpscaleMode parse(std::string_view text);
};

// "Off", "Fsr1" or "Anime4K(<preset>, <size>)", as log lines print a mode.
std::string to_string(UpscaleMode mode);
std::string_view to_string(Anime4kPreset preset);
std::string_view to_string(Anime4kSize size);

// Whether an upscaler built for one mode serves the other: the same kind and, for Anime4K, the
// same preset and size. Under Off none is held at all.
bool same_upscaler(UpscaleMode a, UpscaleMode b);

// The text parse reads from the two settings: an Anime4K mode text takes a quality other than
// the default "m" as its size suffix; every other mode text stands alone.
std::string join_upscale_text(std::string_view mode, std::string_view quality);

// Enlarges an image to exactly target_width x target_height with the mode, or gives it back as
// it was. The renderer supplies the GPU's (the upscaler sits above this library).
using ImageUpscaler = std::function<RgbaImage(RgbaImage image, UpscaleMode mode, std::uint32_t target_width,
                                              std::uint32_t target_height)>;

// The size upscale_background enlarges a w x h image to, or none when it leaves it as it is.
std::optional<std::pair<std::uint32_t, std::uint32_t>> upscale_size(std::uint32_t width, std::uint32_t height,
                                                                    UpscaleMode mode, std::uint32_t target_width,
                                                                    std::uint32_t target_height, std::uint32_t max_side);

// An image smaller than the target in either direction is scaled up, keeping its aspect ratio,
// until it covers the target; each side of the result is clamped to max_side so that a
// lopsided image cannot ask for a huge allocation. Anything else comes back as it was.
std::optional<RgbaImage> upscale_background(std::optional<RgbaImage> image, UpscaleMode mode,
                                            std::uint32_t target_width, std::uint32_t target_height,
                                            std::uint32_t max_side, const ImageUpscaler& upscale);

} // namespace quillon
