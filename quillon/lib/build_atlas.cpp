/*
 * Builds the texture atlas for a scene from the background, the avatar, storyboard slots, the
 * program's own glyphs and images, and the skin's textures. gather_fixed_inputs prepares
 * everything but the skin, copying the built-in part from a result made once per process, while a
 * second thread collects the skin's images. build_atlas then packs both groups, shrinking only the
 * skin's textures until they fit. After packing it tells the skin the final sizes and writes the
 * packed regions into the glyph tables.
 */
#include "quillon/lib/build_atlas.hpp"

#include "platform/sys/num.hpp"
#include "quillon/lib/box_blur.hpp"
#include "quillon/lib/crop_to_aspect.hpp"
#include "quillon/lib/embedded.hpp"
#include "quillon/lib/image_decode.hpp"
#include "quillon/lib/png_write.hpp"
#include "quillon/lib/round_avatar.hpp"
#include "quillon/lib/utf8.hpp"
#include "quillon/skin/resize_rgba.hpp"

#include <fmt/format.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace quillon {

namespace {

constexpr float avatar_corner_factor = 0.25f;
// Repeated box blurs come close to a Gaussian, and each costs the same per pixel whatever the
// radius.
constexpr int blur_rounds = 3;
// Applied once per failed packing, so the scales tried are 1, 0.9, 0.81, 0.729 and so on.
constexpr float skin_shrink = 0.9f;

// Load order of the fonts, which is also the order of the tables in the atlas.
constexpr std::array<FontFace, 5> font_load_order = {FontFace::Exo2Bold, FontFace::Exo2SemiBold, FontFace::Exo2Light,
                                                     FontFace::Display, FontFace::Exo2Regular};

// Only presence and valid UTF-8 count, not the content: a variable set to 0 still switches the
// flag on.
bool env_flag(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && is_valid_utf8(value);
}

AtlasInput input_of(AtlasKey key, RgbaImage image) {
    return {key, std::move(image.rgba), image.width, image.height};
}

// The decoder's own error is dropped, and the caller gets the fixed text given in error.
lumo::Result<AtlasInput> embedded_input(AtlasKey key, std::span<const std::uint8_t> png, const char* error) {
    auto image = decode_png_rgba(png);
    if (!image) return lumo::fail(error);
    return input_of(key, std::move(*image));
}

void print_debug_lines(const TextureAtlas& atlas) {
    static constexpr std::array<AtlasKey, 4> keys = {AtlasKey::counter_digit('5'), AtlasKey::glyph(1, U'G', 24),
                                                     AtlasKey::glyph(1, U'G', 96), AtlasKey::glyph(0, U'5', 48)};
    for (const AtlasKey& key : keys) {
        // A missing region is reported and the other keys are still printed, as this output must
        // not stop the build.
        const AtlasRegion* r = atlas.region(key);
        if (!r) {
            fmt::print(stderr, "atlas region missing: {} (slot not reserved at build time)\n", debug_string(key));
            continue;
        }
        const InkRect ink = atlas.ink_or_zero(key);
        fmt::print(stderr, "ATLAS {}: rect=({:.0f},{:.0f},{:.0f},{:.0f}) ink=({:.0f},{:.0f},{:.0f},{:.0f})\n",
                   debug_string(key), r->x0, r->y0, r->x1, r->y1, ink.x0, ink.y0, ink.x1, ink.y1);
    }
}

void dump_atlas(const TextureAtlas& atlas) {
    auto written = write_png("atlas_dump.png", atlas.pixels, atlas.width, atlas.height);
    // A failed write is only reported; the atlas itself is still returned by build_atlas.
    if (!written) {
        fmt::print(stderr, "atlas dump failed: {}\n", written.error().message());
        return;
    }
    fmt::print(stderr, "atlas dumped: {}x{}\n", atlas.width, atlas.height);
}

// What every atlas holds whatever the track: the glyphs, the counters and the embedded images,
// in packing order, with the glyph tables. They come from the program's own data alone, so they
// are made once for the process.
lumo::Result<FixedInputs> make_builtin_inputs() {
    FixedInputs out;
    for (std::size_t i = 0; i < font_load_order.size(); ++i) {
        // The key's weight is the face's enum value, while fonts[i] follows the load order. The
        // two differ, so build_atlas has to go through font_load_order again to match tables with
        // keys.
        const FontFace face = font_load_order[i];
        auto font = load_font(embedded_font(face), static_cast<std::uint8_t>(face));
        if (!font) return std::unexpected(font.error());
        out.fonts[i] = std::move(font->glyphs);
        for (auto& input : font->inputs) out.inputs.push_back(std::move(input));
    }
    auto& inputs = out.inputs;

    auto counters = load_counter_font(embedded_font(FontFace::Exo2SemiBold));
    if (!counters) return std::unexpected(counters.error());
    for (std::size_t i = 0; i < counters->size(); ++i) {
        // The images are matched to characters by position alone, so counter_glyph_set must keep
        // the order in which load_counter_font returns them. Whatever is not a dot, percent sign
        // or x is taken for a digit and keyed by its character code, 53 for '5'.
        const char32_t c = counter_glyph_set[i];
        const AtlasKey key = c == U'.'   ? AtlasKey::of(AtlasKeyKind::CounterDot)
                             : c == U'%' ? AtlasKey::of(AtlasKeyKind::CounterPercent)
                             : c == U'x' ? AtlasKey::of(AtlasKeyKind::CounterX)
                                         : AtlasKey::counter_digit(static_cast<std::uint8_t>(c));
        inputs.push_back(input_of(key, std::move((*counters)[i])));
    }

    struct Embedded {
        AtlasKeyKind kind;
        EmbeddedImage image;
    };
    for (const Embedded e : {Embedded{AtlasKeyKind::CursorTrail, EmbeddedImage::CursorTrail},
                             Embedded{AtlasKeyKind::RepeatEdge, EmbeddedImage::RepeatEdge},
                             Embedded{AtlasKeyKind::ApproachCircle, EmbeddedImage::ApproachCircle}}) {
        auto input = embedded_input(AtlasKey::of(e.kind), embedded_png(e.image), "embedded png");
        if (!input) return std::unexpected(input.error());
        inputs.push_back(std::move(*input));
    }
    for (std::uint16_t icon = 0; icon < mod_icon_count; ++icon) {
        auto input = embedded_input(AtlasKey::mod_icon(icon), embedded_mod_icon_png(icon), "embedded mod icon png");
        if (!input) return std::unexpected(input.error());
        inputs.push_back(std::move(*input));
    }
    auto plate = embedded_input(AtlasKey::of(AtlasKeyKind::ModIconBg), embedded_png(EmbeddedImage::ModIconBg),
                                "embedded mod icon bg png");
    if (!plate) return std::unexpected(plate.error());
    inputs.push_back(std::move(*plate));
    return out;
}

// The static is initialised once, even when several threads arrive together. An error is kept in
// the same way, so after a failure each later call returns that error without trying again.
const lumo::Result<FixedInputs>& builtin_inputs() {
    static const lumo::Result<FixedInputs> made = make_builtin_inputs();
    return made;
}

} // namespace

// The radius grows with the width, so the blur looks equally strong at any resolution; the height
// only has to be at least 2. A width of 1920 gives m = 10 and sqrt(201), about 14.18, before the
// conversion to an integer. Widths up to 9 give m below 0.05 and no blur at all.
std::optional<std::uint32_t> background_blur_radius(std::uint32_t width, std::uint32_t height) {
    const float m = static_cast<float>(width) * 7.111111f / 1365.3333f;
    if (width < 2 || height < 2 || !(m > 0.05f)) return std::nullopt;
    const auto r = lumo::saturating_cast<std::uint32_t>(std::sqrt(2.0f * m * m + 1.0f));
    return std::max<std::uint32_t>(r, 1);
}

void blur_image(RgbaImage& image, std::uint32_t radius) {
    // A pass reads source pixels after it has begun writing, so it cannot work in place. Rows go
    // into scratch and columns come back, which leaves the result in image after every round.
    std::vector<std::uint8_t> scratch(image.rgba.size());
    for (int round = 0; round < blur_rounds; ++round) {
        box_blur_pass(image.rgba, scratch, image.width, image.height, radius, true);
        box_blur_pass(scratch, image.rgba, image.width, image.height, radius, false);
    }
}

// The order of the inputs is the packing order: background, its blurred copy, avatar, storyboard
// slots, then the built-in images. The built-in fonts and inputs are copied, not moved, because
// later builds use the same stored result.
lumo::Result<FixedInputs> gather_fixed_inputs(std::optional<RgbaImage> background, bool crop, float aspect,
                                              std::optional<RgbaImage> avatar, std::optional<StoryboardSlots> slots) {
    const auto& builtin = builtin_inputs();
    if (!builtin) return std::unexpected(builtin.error());
    FixedInputs out;
    out.fonts = builtin->fonts;

    auto& inputs = out.inputs;
    // Room for the five optional inputs below: two backgrounds, the avatar and two storyboard
    // slots.
    inputs.reserve(builtin->inputs.size() + 5);
    if (background) {
        RgbaImage image = crop ? crop_to_aspect(std::move(*background), aspect) : std::move(*background);
        // Copied after the crop, so both versions have the same size. When the image is too small
        // for a radius, the blurred entry is simply an equal copy.
        RgbaImage blurred = image;
        if (auto radius = background_blur_radius(image.width, image.height)) blur_image(blurred, *radius);
        inputs.push_back(input_of(AtlasKey::of(AtlasKeyKind::Background), std::move(image)));
        inputs.push_back(input_of(AtlasKey::of(AtlasKeyKind::BackgroundBlurred), std::move(blurred)));
    }
    if (avatar) inputs.push_back(input_of(AtlasKey::of(AtlasKeyKind::Avatar), round_avatar(*avatar, avatar_corner_factor)));
    if (slots) {
        // The slots go in as clear images to reserve their place. Packing writes no pixels for
        // them, and their ink box is the whole slot because nothing in it is inked.
        const std::size_t bytes = std::size_t{slots->width} * slots->height * 4;
        inputs.push_back({AtlasKey::of(AtlasKeyKind::Storyboard), std::vector<std::uint8_t>(bytes, 0), slots->width,
                          slots->height});
        if (slots->foreground)
            inputs.push_back({AtlasKey::of(AtlasKeyKind::StoryboardForeground), std::vector<std::uint8_t>(bytes, 0),
                              slots->width, slots->height});
    }
    inputs.insert(inputs.end(), builtin->inputs.begin(), builtin->inputs.end());
    return out;
}

lumo::Result<TextureAtlas> build_atlas(std::optional<RgbaImage> background, bool crop, float aspect,
                                       std::optional<RgbaImage> avatar, skin::AtlasTextureSource& skin,
                                       std::uint32_t max_side, std::optional<StoryboardSlots> slots) {
    // The skin's images are decoded while the fixed inputs are made: neither reads the other's.
    std::vector<skin::AtlasSkinImage> textures;
    // Until the join, the skin and textures belong to this thread and must not be touched here.
    // Should gathering throw, the jthread's destructor still waits before textures is destroyed.
    std::jthread collecting([&] { textures = skin.collect_atlas_textures(); });
    auto fixed = gather_fixed_inputs(std::move(background), crop, aspect, std::move(avatar), slots);
    // Joined before the error check, so the failure path too leaves no thread running.
    collecting.join();
    if (!fixed) return std::unexpected(fixed.error());

    std::vector<skin::AtlasSkinEntry> entries;
    std::optional<PackedAtlas> packed;
    float scale = 1.0f;
    // The skin's inputs go after the fixed ones and are dropped again before each retry, so the
    // fixed images are never copied. At full size the skin's images are moved in, and moved
    // back before a retry shrinks them from the originals.
    std::vector<AtlasInput>& inputs = fixed->inputs;
    // Marks where the skin's inputs begin; the resize in the loop and the move back both count
    // from here.
    const std::size_t fixed_count = inputs.size();
    inputs.reserve(fixed_count + textures.size());
    while (true) {
        inputs.resize(fixed_count);
        entries.clear();
        bool all_minimal = true;
        for (std::size_t i = 0; i < textures.size(); ++i) {
            // The first round takes the pixels out of textures, which stays without them until
            // they are moved back below. Later rounds leave the originals alone and resize from
            // them, so the loss of detail does not add up from one retry to the next.
            RgbaImage image = scale >= 1.0f ? std::move(textures[i].image) : resize_rgba(textures[i].image, scale);
            const auto index = static_cast<std::uint32_t>(i);
            const AtlasKey key = AtlasKey::skin(index);
            // The position in textures serves as both the entry's index and the number in its
            // atlas key, so the skin's entry leads to the right region. The size recorded is the
            // one after shrinking.
            entries.push_back({textures[i].name, skin::SkinTexture{index, image.width, image.height, 1.0f}});
            // Stays true when there are no skin textures, so an overflow caused by the fixed
            // images alone fails at once and does not loop.
            all_minimal = all_minimal && image.width <= 1 && image.height <= 1;
            inputs.push_back(input_of(key, std::move(image)));
        }
        packed = pack_atlas(inputs, max_side);
        if (packed) break;
        // Once every skin texture is down to a pixel, shrinking further cannot make room.
        if (all_minimal)
            return lumo::fail(fmt::format("atlas: the fixed images do not fit in {}x{}", max_side, max_side));
        // Only the full-size round moved the originals, and packing reads its inputs without
        // changing them, so they come back whole. This must happen before the next round's resize
        // drops the inputs.
        if (scale >= 1.0f) {
            for (std::size_t i = 0; i < textures.size(); ++i) {
                AtlasInput& moved = inputs[fixed_count + i];
                textures[i].image = {std::move(moved.rgba), moved.width, moved.height};
            }
        }
        scale *= skin_shrink;
        fmt::print(stderr, "atlas: {}x{} overflow at max_dim {}, downscaling skin textures to {:.0f}%\n", max_side,
                   max_side, max_side, scale * 100.0f);
    }
    // Handed over only once a packing has succeeded, so the skin never receives sizes from a round
    // that was given up.
    skin.accept_atlas_entries(std::move(entries));

    TextureAtlas atlas;
    atlas.pixels = std::move(packed->pixels);
    atlas.regions = std::move(packed->regions);
    atlas.ink = std::move(packed->ink);
    atlas.width = packed->width;
    atlas.height = packed->height;
    atlas.fonts = std::move(fixed->fonts);

    if (env_flag("ATLAS_DEBUG")) print_debug_lines(atlas);
    for (std::size_t i = 0; i < font_load_order.size(); ++i) {
        const auto weight = static_cast<std::uint8_t>(font_load_order[i]);
        for (auto& [slot, metrics] : atlas.fonts[i].glyphs) {
            // A slot holds the character in its upper 32 bits and the em size in its lower 32: 'G'
            // at 24 is 71 << 32 | 24. The tables are made before packing, so their regions can
            // only be filled in now; a glyph without a region keeps the value it had.
            const auto c = static_cast<char32_t>(slot >> 32);
            const auto em = static_cast<std::uint32_t>(slot & 0xFFFFFFFFu);
            if (const AtlasRegion* r = atlas.region(AtlasKey::glyph(weight, c, em))) metrics.region = *r;
        }
    }
    if (env_flag("ATLAS_DUMP")) dump_atlas(atlas);
    return atlas;
}

} // namespace quillon
