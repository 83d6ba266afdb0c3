#include "quillon/skin/gameplay_elements.hpp"

#include "quillon/game/judgement_queries.hpp"
#include "quillon/lib/image_file.hpp"
#include "quillon/lib/parallel.hpp"
#include "quillon/skin/legacy.hpp"
#include "quillon/skin/resize_rgba.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdio>

namespace quillon::skin {
namespace {

constexpr std::array<std::string_view, 39> fixed_elements{
    "hitcircle",          "hitcircleoverlay",     "sliderstartcircle",      "sliderstartcircleoverlay",
    "approachcircle",     "reversearrow",         "sliderb",                "sliderb-nd",
    "sliderb-spec",       "sliderfollowcircle",   "sliderscorepoint",       "cursor",
    "cursormiddle",       "cursortrail",          "followpoint",            "hit0",
    "hit50",              "hit100",               "hit300",                 "spinner-glow",
    "spinner-background", "spinner-circle",       "spinner-metre",          "spinner-approachcircle",
    "spinner-top",        "spinner-bottom",       "spinner-middle",         "spinner-middle2",
    "spinner-rpm",        "spinner-spin",         "spinner-clear",          "scorebar-bg",
    "scorebar-colour",    "scorebar-marker",      "scorebar-ki",            "scorebar-kidanger",
    "scorebar-kidanger2", "inputoverlay-background", "inputoverlay-key",
};

struct Animated {
    std::string_view name;
    std::string_view separator;
};
constexpr std::array<Animated, 14> animated_elements{{
    {"hit0", "-"},           {"hit50", "-"},          {"hit100", "-"},         {"hit300", "-"},
    {"sliderfollowcircle", "-"}, {"cursor", "-"},     {"cursortrail", "-"},    {"reversearrow", "-"},
    {"followpoint", "-"},    {"spinner-background", "-"}, {"spinner-circle", "-"}, {"spinner-metre", "-"},
    {"sliderb", ""},         {"scorebar-colour", "-"},
}};

void add(std::vector<std::string>& out, std::string name) {
    out.push_back(name + "@2x");
    out.push_back(std::move(name));
}

} // namespace

std::span<const std::string_view> fixed_gameplay_element_names() { return fixed_elements; }

std::vector<std::string> gameplay_element_candidates(const LegacySkin& skin) {
    std::vector<std::string> names;
    for (const auto name : fixed_elements) add(names, std::string(name));
    const auto& images = skin.images();
    for (const auto& [name, separator] : animated_elements) {
        for (std::size_t i = 0; i < max_animation_frames; ++i) {
            std::string frame = fmt::format("{}{}{}", name, separator, i);
            if (!images.contains(frame) && !images.contains(frame + "@2x")) break;
            add(names, std::move(frame));
        }
    }
    const std::pair<SkinSetting, std::string_view> prefixes[] = {
        {SkinSetting::HitCirclePrefix, "default"}, {SkinSetting::ScorePrefix, "score"}, {SkinSetting::ComboPrefix, "score"}};
    for (const auto& [setting, fallback] : prefixes) {
        const std::string prefix = skin.setting_path(setting, fallback);
        for (int digit = 0; digit <= 9; ++digit) add(names, fmt::format("{}-{}", prefix, digit));
        for (const char* symbol : {"comma", "dot", "percent", "x"}) add(names, fmt::format("{}-{}", prefix, symbol));
    }
    for (int digit = 0; digit <= 9; ++digit) add(names, fmt::format("scoreentry-{}", digit));
    std::ranges::sort(names);
    dedup_strings(names);
    return names;
}

std::vector<AtlasSkinImage> load_gameplay_elements(const LegacySkin& skin, std::uint64_t pixel_budget) {
    struct Present {
        std::string name;
        const std::filesystem::path* path;
    };
    std::vector<Present> present;
    for (auto& name : gameplay_element_candidates(skin)) {
        if (const auto found = skin.images().find(name); found != skin.images().end()) {
            present.push_back({std::move(name), &found->second});
        }
    }
    // Decoding dominates: a few files at a time are decoded side by side, and the budget is then
    // applied in name order, so at most one batch past it is ever held.
    constexpr std::size_t batch = 8;
    std::vector<AtlasSkinImage> out;
    std::uint64_t pixels = 0;
    for (std::size_t start = 0; start < present.size(); start += batch) {
        const std::size_t count = std::min(batch, present.size() - start);
        std::vector<lumo::Result<RgbaImage>> decoded(count, lumo::fail(""));
        parallel_ranges(count, 1, [&](std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i) decoded[i] = load_image_file(*present[start + i].path);
        });
        for (std::size_t i = 0; i < count; ++i) {
            const auto& path = *present[start + i].path;
            auto& image = decoded[i];
            if (!image) {
                fmt::print(stderr, "skin: skipping {}: {}\n", path.string(), image.error().message());
                continue;
            }
            const std::uint64_t size = std::uint64_t{image->width} * image->height;
            if (size > pixel_budget - pixels) {
                fmt::print(stderr, "skin: skipping {}: the skin's images pass {} decoded pixels in all\n",
                           path.string(), pixel_budget);
                continue;
            }
            pixels += size;
            const std::uint32_t side = std::max(image->width, image->height);
            if (side > max_element_side) {
                *image = resize_rgba(*image,
                                     std::min(static_cast<float>(max_element_side) / static_cast<float>(side), 1.0f));
            }
            out.push_back({std::move(present[start + i].name), std::move(*image)});
        }
    }
    return out;
}

} // namespace quillon::skin
