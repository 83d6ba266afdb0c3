/*
 * Rasterises font outlines through FreeType into white RGBA bitmaps whose alpha is the coverage.
 * Both loaders open the face from memory, load a glyph's outline in font units, compute its pixel
 * box and draw it into a grid of that size. load_font yields tightly boxed glyphs with metrics for
 * text, and load_counter_font places each glyph in a fixed square cell. The outline lives in the
 * face's single glyph slot and drawing alters it, so each drawing needs a fresh load just before
 * it.
 */
#include "quillon/lib/font.hpp"

#include "platform/sys/num.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <memory>

namespace quillon {

namespace {

constexpr int text_glyph_limit = 512;
// With '0' scaled to about 178 rows and standing on the baseline, it starts near row 31 and ends
// near row 209, leaving about 31 rows free on either side of the 240.
constexpr int counter_baseline_row = 209;

struct LibraryCloser {
    void operator()(FT_Library lib) const { FT_Done_FreeType(lib); }
};
struct FaceCloser {
    void operator()(FT_Face face) const { FT_Done_Face(face); }
};
using LibraryPtr = std::unique_ptr<std::remove_pointer_t<FT_Library>, LibraryCloser>;
using FacePtr = std::unique_ptr<std::remove_pointer_t<FT_Face>, FaceCloser>;

// Members are destroyed in reverse order, so the face is closed before the library that owns it.
// Keep library declared first.
struct OpenFace {
    LibraryPtr library;
    FacePtr face;
    float ascender = 0;
    float descender = 0;
};

// FreeType reads from the given bytes without copying them, so they must outlive the returned
// face. Every failure reports the caller's one error text.
lumo::Result<OpenFace> open_face(std::span<const std::uint8_t> bytes, const char* error) {
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0) return lumo::fail(error);
    OpenFace out;
    out.library.reset(lib);
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(lib, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &face) != 0)
        return lumo::fail(error);
    out.face.reset(face);
    out.ascender = face->ascender;
    out.descender = face->descender;
    // Callers divide by this difference, so a face with a zero or negative height is refused here.
    if (!(out.ascender - out.descender > 0)) return lumo::fail(error);
    return out;
}

// A glyph's outline in font units (in the face's glyph slot), or none.
struct Outline {
    bool present = false;
    float advance = 0; // font units
    FT_BBox bounds{};
};

// Leaves the outline in the face's slot for rasterise_coverage, until the next load replaces it. A
// glyph without points, such as a space, still returns its advance but is not present; a failed
// load returns a zero advance too.
Outline load_outline(FT_Face face, FT_UInt id) {
    Outline out;
    if (FT_Load_Glyph(face, id, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) return out;
    FT_GlyphSlot slot = face->glyph;
    out.advance = static_cast<float>(slot->metrics.horiAdvance);
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE || slot->outline.n_points == 0) return out;
    // The control box may be larger than the exact bounds where curves have outlying control
    // points, but it never cuts the outline.
    FT_Outline_Get_CBox(&slot->outline, &out.bounds);
    out.present = true;
    return out;
}

// Pixel box of the outline at scale f: left, top, right, bottom with y downwards.
struct PixelBox {
    int left, top, right, bottom;
};

// Rounds outwards so the box covers the whole outline. Negating y swaps the edges: at f = 0.25,
// yMax 701 gives top -176 and yMin -10 gives bottom 3, a height of 179.
PixelBox pixel_box(const FT_BBox& b, float f) {
    return {lumo::saturating_cast<int>(std::floor(static_cast<float>(b.xMin) * f)),
            lumo::saturating_cast<int>(std::floor(-static_cast<float>(b.yMax) * f)),
            lumo::saturating_cast<int>(std::ceil(static_cast<float>(b.xMax) * f)),
            lumo::saturating_cast<int>(std::ceil(-static_cast<float>(b.yMin) * f))};
}

// Coverage (0..255) of the slot's outline scaled by f into a width x height grid whose top-left
// pixel is (left, top) in y-down pixel space. Changes the slot's outline.
std::vector<std::uint8_t> rasterise_coverage(FT_Library lib, FT_GlyphSlot slot, float f, int left, int top, int width,
                                             int height) {
    std::vector<std::uint8_t> grid(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    if (grid.empty()) return grid;
    // Font units in, 26.6 pixels out; FreeType's bitmap rows run top down with y up, so the
    // grid's top edge (y = -top in y-up pixels) goes to y = height.
    const auto fixed = static_cast<FT_Fixed>(std::lround(static_cast<double>(f) * 64.0 * 65536.0));
    // The matrix entries are 16.16 fixed point and carry the factor 64 of 26.6 pixels. At f = 0.5
    // the entry stands for 32.0, so one font unit becomes 32/64 of a pixel.
    FT_Matrix matrix{fixed, 0, 0, fixed};
    FT_Outline_Transform(&slot->outline, &matrix);
    FT_Outline_Translate(&slot->outline, -static_cast<FT_Pos>(left) * 64, static_cast<FT_Pos>(top + height) * 64);
    FT_Bitmap bitmap{};
    bitmap.rows = static_cast<unsigned>(height);
    bitmap.width = static_cast<unsigned>(width);
    // A positive pitch means rows run top down, and its equality with the width means no padding,
    // so callers can index the grid as y * width + x.
    bitmap.pitch = width;
    bitmap.buffer = grid.data();
    bitmap.num_grays = 256;
    bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
    FT_Outline_Get_Bitmap(lib, &slot->outline, &bitmap);
    return grid;
}

} // namespace

// Picks the next larger raster so that text is scaled down, except above 96. Size 30 uses the 48
// raster with k = 0.625, and size 120 uses the 96 raster with k = 1.25.
RasterChoice raster_for_size(float size) {
    const std::uint32_t em = size <= 24.0f ? 24 : size <= 48.0f ? 48 : 96;
    return {em, size / static_cast<float>(em)};
}

lumo::Result<LoadedFont> load_font(std::span<const std::uint8_t> bytes, std::uint8_t weight) {
    auto opened = open_face(bytes, "load ttf");
    if (!opened) return std::unexpected(opened.error());
    FT_Face face = opened->face.get();
    const float span = opened->ascender - opened->descender;

    LoadedFont out;
    for (const std::uint32_t size : raster_sizes) {
        // The raster size spans ascender to descender, not the em square. With ascender 800 and
        // descender -200, size 48 gives 0.048 pixels per unit, and the percentages below become 80
        // and -20.
        const float f = static_cast<float>(size) / span;
        for (const char32_t ch : glyph_set) {
            const FT_UInt id = FT_Get_Char_Index(face, ch);
            // Index 0 is the font's missing glyph. Such characters get no table entry, so looking
            // them up returns null.
            if (id == 0) continue;
            // Loaded again for every size, because rasterising the previous size has transformed
            // the slot's outline.
            const Outline outline = load_outline(face, id);
            GlyphMetrics metrics;
            metrics.advance = f * outline.advance;
            // A space ends here: its advance is recorded so the pen can move, but no bitmap goes
            // to the atlas.
            if (!outline.present) {
                out.glyphs.glyphs[FontGlyphs::glyph_slot(ch, size)] = metrics;
                continue;
            }
            const PixelBox box = pixel_box(outline.bounds, f);
            const int width = std::max(box.right - box.left, 1);
            const int height = std::max(box.bottom - box.top, 1);
            // An oversized glyph is dropped together with its metrics, so the table never lists a
            // bitmap that was not handed to the atlas.
            if (width > text_glyph_limit || height > text_glyph_limit) continue;
            const auto coverage = rasterise_coverage(opened->library.get(), face->glyph, f, box.left, box.top, width, height);

            AtlasInput input{AtlasKey::glyph(weight, ch, size), {}, static_cast<std::uint32_t>(width),
                             static_cast<std::uint32_t>(height)};
            input.rgba.resize(coverage.size() * 4);
            for (std::size_t i = 0; i < coverage.size(); ++i) {
                input.rgba[i * 4 + 0] = 255;
                input.rgba[i * 4 + 1] = 255;
                input.rgba[i * 4 + 2] = 255;
                input.rgba[i * 4 + 3] = coverage[i];
            }
            metrics.width = static_cast<float>(width);
            metrics.height = static_cast<float>(height);
            metrics.bearing_x = static_cast<float>(box.left);
            metrics.bearing_y = static_cast<float>(box.top);
            out.glyphs.glyphs[FontGlyphs::glyph_slot(ch, size)] = metrics;
            out.inputs.push_back(std::move(input));
        }
    }
    out.glyphs.ascent_pct = opened->ascender * 100.0f / span;
    out.glyphs.descent_pct = opened->descender * 100.0f / span;
    return out;
}

lumo::Result<std::vector<RgbaImage>> load_counter_font(std::span<const std::uint8_t> bytes) {
    auto opened = open_face(bytes, "load counter font");
    if (!opened) return std::unexpected(opened.error());
    FT_Face face = opened->face.get();
    const float span = opened->ascender - opened->descender;

    // '0' is measured first, at a span of 100 pixels, to find the scale shared by all counter
    // glyphs.
    const Outline zero = load_outline(face, FT_Get_Char_Index(face, U'0'));
    if (!zero.present) return lumo::fail("'0' outline");
    const PixelBox zero_box = pixel_box(zero.bounds, 100.0f / span);
    const int h100 = zero_box.bottom - zero_box.top;
    if (h100 <= 0) return lumo::fail("'0' outline");
    // This is 100 * 178 / h100: if '0' is 50 rows tall at span 100, the span becomes 356. The
    // result is approximate because h100 is already rounded to whole pixels.
    const float scale = 17800.0f / static_cast<float>(h100);

    std::vector<RgbaImage> cells;
    for (const char32_t ch : counter_glyph_set) {
        const FT_UInt id = FT_Get_Char_Index(face, ch);
        const Outline outline = id == 0 ? Outline{} : load_outline(face, id);
        // Unlike in load_font, one missing glyph fails the whole set, because cells are identified
        // only by their position in counter_glyph_set.
        if (!outline.present) return lumo::fail("glyph outline");
        const float f = scale / span;
        const PixelBox box = pixel_box(outline.bounds, f);
        const int width = std::max(box.right - box.left, 0);
        const int height = std::max(box.bottom - box.top, 0);
        const float advance = f * outline.advance;
        const auto coverage = rasterise_coverage(opened->library.get(), face->glyph, f, box.left, box.top, width, height);

        RgbaImage cell;
        cell.width = counter_cell;
        cell.height = counter_cell;
        cell.rgba.assign(std::size_t{counter_cell} * counter_cell * 4, 0);
        // Centres the advance box rather than the bitmap, keeping the glyph's own side bearing. An
        // advance of 120 and a left edge of 8 give ox = 68.
        const int ox = static_cast<int>(std::round((static_cast<float>(counter_cell) - advance) * 0.5f +
                                                   static_cast<float>(box.left)));
        const int oy = box.top + counter_baseline_row;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const int cx = ox + x, cy = oy + y;
                // Parts reaching outside the cell are clipped, so a wide or tall glyph cannot
                // write beyond its buffer.
                if (cx < 0 || cy < 0 || cx >= static_cast<int>(counter_cell) || cy >= static_cast<int>(counter_cell))
                    continue;
                std::uint8_t* px = cell.rgba.data() + (static_cast<std::size_t>(cy) * counter_cell + cx) * 4;
                px[0] = px[1] = px[2] = 255;
                px[3] = std::max(px[3], coverage[static_cast<std::size_t>(y) * width + x]);
            }
        }
        cells.push_back(std::move(cell));
    }
    return cells;
}

} // namespace quillon
