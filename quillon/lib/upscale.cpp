/*
 * Parses and prints upscaling modes, works out how large a background must become to cover a
 * target, and runs a supplied upscaler only when enlargement is needed. A mode and a separate
 * quality setting are joined into one text that the parser splits again at its last dash. The
 * scaling itself is done by the callback; this code decides whether to call it and with what size.
 */
#include "quillon/lib/upscale.hpp"

#include <algorithm>
#include <cmath>

#include "platform/sys/num.hpp"

namespace quillon {

// Matching is case-sensitive, and text that matches nothing yields a default-constructed mode.
UpscaleMode UpscaleMode::parse(std::string_view text) {
    std::string_view mode_text = text;
    Anime4kSize size = Anime4kSize::M;
    // The last dash may introduce a size or belong to the preset name, so it is cut off only when
    // a size matches. "anime4k-aa-vl" becomes "anime4k-aa" with Vl, while "anime4k-aa" stays whole
    // and keeps size M.
    if (const std::size_t dash = text.rfind('-'); dash != std::string_view::npos) {
        const std::string_view suffix = text.substr(dash + 1);
        static constexpr std::pair<std::string_view, Anime4kSize> sizes[] = {
            {"s", Anime4kSize::S}, {"m", Anime4kSize::M}, {"l", Anime4kSize::L},
            {"vl", Anime4kSize::Vl}, {"ul", Anime4kSize::Ul}};
        for (const auto& [name, value] : sizes) {
            if (suffix == name) {
                size = value;
                mode_text = text.substr(0, dash);
                break;
            }
        }
    }
    // A size suffix is accepted but dropped here: "fsr-s" gives plain Fsr1.
    if (mode_text == "fsr" || mode_text == "fsr1") return UpscaleMode{Kind::Fsr1};
    static constexpr std::pair<std::string_view, Anime4kPreset> presets[] = {
        {"anime4k", Anime4kPreset::A},     {"anime4k-a", Anime4kPreset::A},   {"anime4k-aa", Anime4kPreset::Aa},
        {"anime4k-b", Anime4kPreset::B},   {"anime4k-bb", Anime4kPreset::Bb}, {"anime4k-c", Anime4kPreset::C},
        {"anime4k-ca", Anime4kPreset::Ca}};
    for (const auto& [name, preset] : presets) {
        if (mode_text == name) return anime4k(preset, size);
    }
    return UpscaleMode{};
}

std::string_view to_string(Anime4kPreset preset) {
    switch (preset) {
    case Anime4kPreset::A: return "A";
    case Anime4kPreset::Aa: return "Aa";
    case Anime4kPreset::B: return "B";
    case Anime4kPreset::Bb: return "Bb";
    case Anime4kPreset::C: return "C";
    case Anime4kPreset::Ca: return "Ca";
    }
    // Reached only by a value outside the enumerators.
    return "?";
}

std::string_view to_string(Anime4kSize size) {
    switch (size) {
    case Anime4kSize::S: return "S";
    case Anime4kSize::M: return "M";
    case Anime4kSize::L: return "L";
    case Anime4kSize::Vl: return "Vl";
    case Anime4kSize::Ul: return "Ul";
    }
    return "?";
}

std::string to_string(UpscaleMode mode) {
    switch (mode.kind) {
    case UpscaleMode::Kind::Off: return "Off";
    case UpscaleMode::Kind::Fsr1: return "Fsr1";
    case UpscaleMode::Kind::Anime4k: break;
    }
    std::string text = "Anime4K(";
    text += to_string(mode.preset);
    text += ", ";
    text += to_string(mode.size);
    text += ")";
    return text;
}

bool same_upscaler(UpscaleMode a, UpscaleMode b) {
    if (a.kind != b.kind) return false;
    // Preset and size count only for Anime4k; for other kinds, differences in them are ignored.
    return a.kind != UpscaleMode::Kind::Anime4k || (a.preset == b.preset && a.size == b.size);
}

std::string join_upscale_text(std::string_view mode, std::string_view quality) {
    std::string text(mode);
    // Quality "m" or an unknown one adds nothing, because the parser assumes M without a suffix.
    // "anime4k-b" with "ul" gives "anime4k-b-ul"; "fsr" is returned as it is.
    if (mode.starts_with("anime4k") && (quality == "s" || quality == "l" || quality == "vl" || quality == "ul")) {
        text += "-";
        text += quality;
    }
    return text;
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> upscale_size(std::uint32_t w, std::uint32_t h, UpscaleMode mode,
                                                                    std::uint32_t tw, std::uint32_t th,
                                                                    std::uint32_t max_side) {
    // An image is left alone only when both sides already reach the target; one short side is
    // enough to enlarge it.
    if (w == 0 || h == 0 || mode.kind == UpscaleMode::Kind::Off || tw == 0 || th == 0 || (w >= tw && h >= th))
        return std::nullopt;
    // The larger ratio wins, so the result covers the target and may overhang it. For 1024 x 768
    // to 1920 x 1080 the ratios are 1.875 and about 1.41, giving 1920 x 1440.
    const float k = std::max({static_cast<float>(tw) / static_cast<float>(w),
                              static_cast<float>(th) / static_cast<float>(h), 1.0f});
    // The lower bound tw keeps float rounding from ending a pixel short of the target.
    const std::uint32_t nw = std::max(lumo::saturating_cast<std::uint32_t>(std::round(static_cast<float>(w) * k)), tw);
    const std::uint32_t nh = std::max(lumo::saturating_cast<std::uint32_t>(std::round(static_cast<float>(h) * k)), th);
    // The cap comes last and applies to each side separately, so max_side wins even over the
    // target size.
    return std::pair{std::min(nw, max_side), std::min(nh, max_side)};
}

std::optional<RgbaImage> upscale_background(std::optional<RgbaImage> image, UpscaleMode mode, std::uint32_t tw,
                                            std::uint32_t th, std::uint32_t max_side, const ImageUpscaler& upscale) {
    if (!image) return std::nullopt;
    const auto size = upscale_size(image->width, image->height, mode, tw, th, max_side);
    // No size to reach, or an empty callback, returns the image unchanged.
    if (!size || !upscale) return image;
    // The image is moved out here, so its dimensions had to be read beforehand.
    return upscale(std::move(*image), mode, size->first, size->second);
}

} // namespace quillon
