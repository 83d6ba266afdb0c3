/*
 * Turns a skin's settings and image index into decoded images for the atlas. Candidate names are
 * generated first, sorted, and then matched against the index, so a name without a file costs one
 * lookup. The matching files are decoded in two passes: one planned from the sizes in their
 * headers, and one in name order that charges the real sizes to the pixel budget. The second pass
 * alone decides what is returned, so the result does not depend on which worker finished first.
 * Failed or over-budget images are reported and skipped without ending the collection.
 */
#include "quillon/skin/gameplay_elements.hpp"

#include "quillon/game/judgement_queries.hpp"
#include "quillon/lib/image_file.hpp"
#include "quillon/lib/parallel.hpp"
#include "quillon/skin/legacy.hpp"
#include "quillon/skin/resize_rgba.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <functional>
#include <optional>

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

// A frame's name is name, separator and index joined: "hit300" with "-" gives "hit300-0", while
// "sliderb" with its empty separator gives "sliderb0".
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

// The "@2x" form is built from the name before the name is moved away, so these two lines cannot
// change places.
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
        // Probing stops at the first index that has neither form, so a gap ends the animation:
        // with frames 0, 1 and 3 in the folder, only 0 and 1 become candidates. One form is enough
        // to go on, and both are then added; the one without a file drops out at the later lookup.
        for (std::size_t i = 0; i < max_animation_frames; ++i) {
            std::string frame = fmt::format("{}{}{}", name, separator, i);
            if (!images.contains(frame) && !images.contains(frame + "@2x")) break;
            add(names, std::move(frame));
        }
    }
    // The score and combo prefixes share the default "score", so a skin that sets neither yields
    // those glyph names twice. The duplicates are removed at the end of the function.
    const std::pair<SkinSetting, std::string_view> prefixes[] = {
        {SkinSetting::HitCirclePrefix, "default"}, {SkinSetting::ScorePrefix, "score"}, {SkinSetting::ComboPrefix, "score"}};
    for (const auto& [setting, fallback] : prefixes) {
        const std::string prefix = skin.setting_path(setting, fallback);
        for (int digit = 0; digit <= 9; ++digit) add(names, fmt::format("{}-{}", prefix, digit));
        for (const char* symbol : {"comma", "dot", "percent", "x"}) add(names, fmt::format("{}-{}", prefix, symbol));
    }
    for (int digit = 0; digit <= 9; ++digit) add(names, fmt::format("scoreentry-{}", digit));
    // This order carries through to the loaded images and decides which of them are charged to the
    // budget first.
    std::ranges::sort(names);
    dedup_strings(names);
    return names;
}

std::vector<AtlasSkinImage> load_gameplay_elements(const LegacySkin& skin, std::uint64_t pixel_budget) {
    struct Present {
        std::string name;
        // Points into the skin's image index, so the index must stay unchanged while the load
        // runs.
        const std::filesystem::path* path;
        // Empty means not decoded yet; a failed decode is stored as a result holding an error, so
        // the file is not tried again.
        std::optional<lumo::Result<RgbaImage>> decoded;
    };
    std::vector<Present> present;
    for (auto& name : gameplay_element_candidates(skin)) {
        // The "@2x" and plain forms are separate entries. When a folder has both, both are decoded
        // and both count towards the budget.
        if (const auto found = skin.images().find(name); found != skin.images().end()) {
            present.push_back({std::move(name), &found->second, std::nullopt});
        }
    }
    // Decodes the entries of present whose indices are in order. An index must not occur twice,
    // since each worker writes its result into the entry without a lock.
    const auto decode_all = [&](std::span<const std::size_t> order) {
        // Workers take the next file as they finish, so one large image does not hold up the rest.
        std::atomic<std::size_t> next{0};
        parallel_ranges(order.size(), 1, [&](std::size_t, std::size_t) {
            // The counter hands out each position once, so no two workers get the same entry. With
            // three files, positions 0, 1 and 2 are decoded, and a worker that draws 3 or more
            // stops.
            for (std::size_t k; (k = next.fetch_add(1)) < order.size();) {
                present[order[k]].decoded = load_image_file(*present[order[k]].path);
            }
        });
    };

    // The headers tell which images fit the budget before any is decoded; those are decoded
    // together, largest first. The rest (past the budget, or of no size the header tells) wait
    // for the pass below.
    std::vector<std::size_t> planned;
    // Indexed like present, not like planned, so the sort below can look up a size by entry index.
    std::vector<std::uint64_t> planned_pixels(present.size(), 0);
    std::uint64_t planned_total = 0;
    for (std::size_t i = 0; i < present.size(); ++i) {
        const auto size = read_image_file_size(*present[i].path);
        // A file whose size cannot be read is not rejected here; the second pass decodes it and
        // reports a failure if there is one.
        if (!size) continue;
        // Widening the first factor makes the product 64-bit: 65536 by 65536 gives 4294967296,
        // which would wrap to 0 in 32 bits.
        const std::uint64_t pixels = std::uint64_t{size->width} * size->height;
        // The planned total never exceeds the budget, so the subtraction cannot wrap, whereas
        // adding pixels to the total could. A file that does not fit does not end the plan: with a
        // budget of 100 and sizes 60, 50 and 30, the first and third are planned.
        if (pixels > pixel_budget - planned_total) continue;
        planned_total += pixels;
        planned_pixels[i] = pixels;
        planned.push_back(i);
    }
    // Starting the largest first avoids leaving one long decode running alone at the end. Equal
    // sizes stay in name order.
    std::ranges::stable_sort(planned, std::greater{}, [&](std::size_t i) { return planned_pixels[i]; });
    decode_all(planned);

    // The budget is applied in name order to what the files really hold. A file not decoded yet
    // is decoded here with the next few such files, so at most one such batch past the budget
    // is ever held.
    constexpr std::size_t batch = 8;
    std::vector<AtlasSkinImage> out;
    std::uint64_t pixels = 0;
    for (std::size_t i = 0; i < present.size(); ++i) {
        if (!present[i].decoded) {
            std::vector<std::size_t> waiting;
            // The scan starts at i, which is itself undecoded, so the batch always includes the
            // entry needed next. Earlier entries, whose results were reset, are not picked up
            // again.
            for (std::size_t j = i; j < present.size() && waiting.size() < batch; ++j) {
                if (!present[j].decoded) waiting.push_back(j);
            }
            decode_all(waiting);
        }
        const auto& path = *present[i].path;
        auto image = std::move(*present[i].decoded);
        // A moved-from result still occupies the optional; the reset ends it, including for images
        // that are skipped below.
        present[i].decoded.reset();
        if (!image) {
            fmt::print(stderr, "skin: skipping {}: {}\n", path.string(), image.error().message());
            continue;
        }
        const std::uint64_t size = std::uint64_t{image->width} * image->height;
        // The charge is the decoded size before any shrinking, since that is the memory the image
        // took. Smaller images later in the order may still fit after one is skipped.
        if (size > pixel_budget - pixels) {
            fmt::print(stderr, "skin: skipping {}: the skin's images pass {} decoded pixels in all\n", path.string(),
                       pixel_budget);
            continue;
        }
        pixels += size;
        const std::uint32_t side = std::max(image->width, image->height);
        // The longer side sets one factor for both, which keeps the proportions: 8192 by 2048 gets
        // 4096 / 8192 = 0.5.
        if (side > max_element_side) {
            *image = resize_rgba(*image,
                                 std::min(static_cast<float>(max_element_side) / static_cast<float>(side), 1.0f));
        }
        out.push_back({std::move(present[i].name), std::move(*image)});
    }
    return out;
}

} // namespace quillon::skin
