// Draws the images the renderer embeds (cursor trail, repeat edge, approach circle, the mod
// icons and their plate) and writes them as PNG files into the folder given. Run at build time.
//
//   lumo-make-images OUT_DIR LABEL_FONT.ttf

#include "quillon/lib/png_write.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using quillon::PngColour;

// Rows run top to bottom without padding, channels interleaved. Pixels start at zero, so whatever
// is not drawn stays transparent. `at` does no bounds check.
struct Canvas {
    std::uint32_t width, height, channels;
    std::vector<std::uint8_t> pixels;
    Canvas(std::uint32_t w, std::uint32_t h, std::uint32_t c) : width(w), height(h), channels(c), pixels(w * h * c, 0) {}
    std::uint8_t* at(std::uint32_t x, std::uint32_t y) { return pixels.data() + (y * width + x) * channels; }
};

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
std::uint8_t byte(float v) { return static_cast<std::uint8_t>(std::lround(clamp01(v) * 255.0f)); }

// Coverage of a shape given by its signed distance (negative inside), sampled at pixel centres.
void fill(Canvas& canvas, const std::function<float(float, float)>& distance, std::array<float, 3> rgb) {
    for (std::uint32_t y = 0; y < canvas.height; ++y)
        for (std::uint32_t x = 0; x < canvas.width; ++x) {
            // Turns distance into an edge one pixel wide: -0.5 gives 1, 0 gives 0.5 and 0.5 gives
            // 0.
            const float a = clamp01(0.5f - distance(x + 0.5f, y + 0.5f));
            if (a <= 0) continue;
            std::uint8_t* p = canvas.at(x, y);
            p[0] = byte(rgb[0]), p[1] = byte(rgb[1]), p[2] = byte(rgb[2]);
            // The larger coverage wins where shapes overlap. Colour is stored unscaled by alpha.
            p[3] = std::max(p[3], byte(a));
        }
}

float segment_distance(float px, float py, float ax, float ay, float bx, float by) {
    const float dx = bx - ax, dy = by - ay;
    // Projects the point onto the line and clamps to the segment, which rounds the ends of a
    // stroke. The end points must differ, since their squared distance is the divisor.
    const float t = std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
    return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

float rounded_rect_distance(float px, float py, float cx, float cy, float hw, float hh, float r) {
    const float qx = std::fabs(px - cx) - (hw - r);
    const float qy = std::fabs(py - cy) - (hh - r);
    // Measures to the rectangle shrunk by r, then takes r off to round the corners. The first term
    // counts outside that rectangle, the second inside. At the plate's centre q is (-48, -30),
    // giving -30 - 16 = -46, the distance to its top edge.
    return std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f) - r;
}

Canvas cursor_trail() {
    Canvas c(10, 10, 4);
    for (std::uint32_t y = 0; y < 10; ++y)
        for (std::uint32_t x = 0; x < 10; ++x) {
            const float d = std::hypot(x + 0.5f - 5.0f, y + 0.5f - 5.0f) / 5.0f;
            std::uint8_t* p = c.at(x, y);
            p[0] = p[1] = p[2] = 255;
            // Clamping comes before the power because a corner pixel has d of about 1.27, and a
            // negative base with exponent 1.5 gives NaN.
            p[3] = byte(std::pow(clamp01(1.0f - d), 1.5f));
        }
    return c;
}

Canvas repeat_edge() {
    Canvas c(200, 200, 4);
    fill(c, [](float x, float y) {
        const float chevron = std::min(segment_distance(x, y, 72, 48, 128, 100), segment_distance(x, y, 128, 100, 72, 152));
        // Two strokes meet at (128, 100); subtracting 11 makes them 22 pixels wide.
        return chevron - 11.0f;
    }, {1, 1, 1});
    return c;
}

Canvas approach_circle() {
    Canvas c(256, 256, 4);
    // A ring between radii 118 and 126, which leaves 2 pixels to the image's edge for the soft
    // border.
    fill(c, [](float x, float y) { return std::fabs(std::hypot(x - 128.0f, y - 128.0f) - 122.0f) - 4.0f; }, {1, 1, 1});
    return c;
}

Canvas mod_icon_plate() {
    Canvas c(135, 100, 4);
    fill(c, [](float x, float y) { return rounded_rect_distance(x, y, 67.5f, 50.0f, 64.0f, 46.0f, 16.0f); },
         {0.92f, 0.92f, 0.95f});
    // A darker rim so that the white icon reads on the plate's edge.
    for (std::uint32_t y = 0; y < c.height; ++y)
        for (std::uint32_t x = 0; x < c.width; ++x) {
            // Must use the same rectangle as the fill above, or the rim would leave the outline.
            const float d = rounded_rect_distance(x + 0.5f, y + 0.5f, 67.5f, 50.0f, 64.0f, 46.0f, 16.0f);
            // Strongest 3 pixels inside the edge, gone 2.5 pixels to either side of that.
            const float rim = clamp01(1.0f - std::fabs(d + 3.0f) / 2.5f);
            std::uint8_t* p = c.at(x, y);
            // Darkens by 45% at most and leaves alpha alone: 235 becomes 129 at the rim's peak.
            for (int k = 0; k < 3; ++k) p[k] = static_cast<std::uint8_t>(p[k] * (1.0f - 0.45f * rim));
        }
    return c;
}

// The mod's letters, white, centred in a 120 x 84 grey-with-alpha image.
bool mod_icon(FT_Face face, const std::string& label, Canvas& out) {
    // Three letters such as SV2 need the smaller size to fit the width.
    const unsigned pixel_size = label.size() > 2 ? 34 : 44;
    if (FT_Set_Pixel_Sizes(face, 0, pixel_size) != 0) return false;
    // The first pass only measures: total advance, and the furthest reach above and below the
    // baseline.
    long pen = 0, top = 0, bottom = 0;
    for (char ch : label) {
        if (FT_Load_Char(face, static_cast<unsigned char>(ch), FT_LOAD_DEFAULT) != 0) return false;
        // FreeType gives 26.6 fixed point, so the shift yields whole pixels. The drawing pass
        // advances by the same amount, which keeps the label centred.
        pen += face->glyph->advance.x >> 6;
        top = std::max<long>(top, face->glyph->metrics.horiBearingY >> 6);
        bottom = std::max<long>(bottom, (face->glyph->metrics.height - face->glyph->metrics.horiBearingY) >> 6);
    }
    long x = (static_cast<long>(out.width) - pen) / 2;
    // Centres the inked height, not the font's line: with top 32 and bottom 0 in 84 rows the
    // baseline is 58, leaving 26 rows on each side.
    const long baseline = (static_cast<long>(out.height) + top - bottom) / 2;
    for (char ch : label) {
        if (FT_Load_Char(face, static_cast<unsigned char>(ch), FT_LOAD_RENDER) != 0) return false;
        // Refers to the face's single glyph slot, which the next load overwrites.
        const FT_Bitmap& bm = face->glyph->bitmap;
        for (unsigned row = 0; row < bm.rows; ++row)
            for (unsigned col = 0; col < bm.width; ++col) {
                const long px = x + face->glyph->bitmap_left + col;
                const long py = baseline - face->glyph->bitmap_top + row;
                if (px < 0 || py < 0 || px >= long(out.width) || py >= long(out.height)) continue;
                std::uint8_t* p = out.at(static_cast<std::uint32_t>(px), static_cast<std::uint32_t>(py));
                p[0] = 255;
                // Neighbouring glyph boxes can overlap, so an empty part of one must not erase the
                // other's ink.
                p[1] = std::max(p[1], bm.buffer[row * bm.pitch + col]);
            }
        x += face->glyph->advance.x >> 6;
    }
    return true;
}

bool save(const std::filesystem::path& path, const Canvas& c) {
    auto written = quillon::write_png(path, c.pixels, c.width, c.height,
                                      c.channels == 4 ? PngColour::Rgba : PngColour::GreyAlpha);
    if (!written) std::fprintf(stderr, "%s\n", written.error().message().c_str());
    return written.has_value();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: lumo-make-images OUT_DIR LABEL_FONT\n");
        return 2;
    }
    const std::filesystem::path out = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(out, ec);

    // Stops at the first image that fails; the icon loop is then skipped too.
    bool ok = save(out / "cursor_trail.png", cursor_trail()) && save(out / "repeat_edge.png", repeat_edge()) &&
              save(out / "approach_circle.png", approach_circle()) && save(out / "mod_icon_bg.png", mod_icon_plate());

    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&lib) != 0 || FT_New_Face(lib, argv[2], 0, &face) != 0) {
        std::fprintf(stderr, "cannot open font %s\n", argv[2]);
        // A null `lib` means FreeType itself did not start, so there is nothing to release.
        if (lib) FT_Done_FreeType(lib);
        return 1;
    }
    // The position here becomes the number in the file name, from mod_icon_0.png for EZ to
    // mod_icon_13.png for TD, so reordering renames the outputs.
    static const std::array<const char*, 14> labels = {"EZ", "NF", "HD", "HR", "SD", "PF", "DT",
                                                       "NC", "HT", "FL", "SO", "CL", "SV2", "TD"};
    for (std::size_t i = 0; ok && i < labels.size(); ++i) {
        Canvas icon(120, 84, 2);
        ok = mod_icon(face, labels[i], icon) && save(out / ("mod_icon_" + std::to_string(i) + ".png"), icon);
    }
    // The face goes first because closing the library also destroys the faces it still owns.
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    return ok ? 0 : 1;
}
