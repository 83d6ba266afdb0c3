/*
 * Places images in rows, left to right in input order, and copies them premultiplied into one
 * zeroed RGBA buffer. layout works out the positions and the height from the sizes alone, and
 * render then draws at those positions and records the region and ink box under each key.
 * pack_rects does this for one given width, while pack_atlas tries wider layouts until the height
 * fits and renders only once.
 */
#include "quillon/lib/atlas_pack.hpp"

#include "quillon/lib/parallel.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>

namespace quillon {

namespace {

constexpr std::uint32_t gap = 2;

struct Layout {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> places; // per input
    std::uint32_t height = 0;
};

std::optional<Layout> layout(std::span<const AtlasInput> inputs, std::uint32_t width) {
    Layout out;
    out.places.reserve(inputs.size());
    std::uint64_t x = 0, y = 0, row = 0, bottom = 0;
    for (const AtlasInput& in : inputs) {
        if (in.width > width) return std::nullopt;
        // The gap on the right counts towards the width: at width 100, two inputs 49 wide take two
        // rows, as 51 + 49 + 2 is 102. An input as wide as the atlas opens a new row even when it
        // comes first, and so starts at y = 2.
        if (x + in.width + gap > width) {
            y += row + gap;
            x = 0;
            row = in.height;
        } else {
            row = std::max<std::uint64_t>(row, in.height);
        }
        // Keeps y within 32 bits for the narrowing below; x never exceeds the width there.
        if (y > UINT32_MAX / 2) return std::nullopt;
        out.places.emplace_back(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
        bottom = std::max(bottom, y + in.height);
        x += in.width + gap;
    }
    // 2^31 is the largest power of two in 32 bits, and bit_ceil is undefined when its result does
    // not fit. A bottom of 1025 gives a height of 2048, and no inputs at all give 16.
    if (bottom > (1u << 31)) return std::nullopt;
    out.height = std::max<std::uint32_t>(16, std::bit_ceil(static_cast<std::uint32_t>(bottom)));
    return out;
}

const std::array<std::uint8_t, 256 * 256>& premultiply_table() {
    static const auto table = [] {
        std::array<std::uint8_t, 256 * 256> t{};
        for (int a = 0; a < 256; ++a)
            for (int c = 0; c < 256; ++c) {
                // For example, alpha 128 and colour 200 give 128 / 255 × 200 = 100.39, stored as
                // 100.
                const float v = std::round(static_cast<float>(a) / 255.0f * static_cast<float>(c));
                t[a * 256 + c] = static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f));
            }
        return t;
    }();
    return table;
}

// Premultiplies one input into its place. Clear pixels are not written: the buffer is zero.
void draw_input(const AtlasInput& in, std::span<const std::uint8_t> rgba, std::uint32_t x, std::uint32_t y,
                std::uint32_t width, std::uint8_t* pixels) {
    const auto& table = premultiply_table();
    for (std::uint32_t row = 0; row < in.height; ++row) {
        const std::uint8_t* src = rgba.data() + std::size_t{row} * in.width * 4;
        std::uint8_t* dst = pixels + ((std::size_t{y} + row) * width + x) * 4;
        for (std::uint32_t px = 0; px < in.width; ++px, src += 4, dst += 4) {
            if (src[3] == 255) {
                std::memcpy(dst, src, 4);
            } else if (src[3] != 0) {
                // The table is laid out by alpha first, so one alpha's 256 results lie together
                // and the three colours share a row.
                const std::uint8_t* lane = table.data() + std::size_t{src[3]} * 256;
                dst[0] = lane[src[0]];
                dst[1] = lane[src[1]];
                dst[2] = lane[src[2]];
                dst[3] = src[3];
            }
        }
    }
}

PackedAtlas render(std::span<const AtlasInput> inputs, const Layout& placed, std::uint32_t width) {
    PackedAtlas out;
    out.width = width;
    out.height = placed.height;
    // Fresh zeroed memory: only the pixels an image inks are written.
    out.pixels.resize(std::size_t{width} * placed.height * 4);
    // The inputs' places do not overlap, so they are drawn side by side; workers take the next
    // input as they finish, as a few skin images outweigh a thousand glyphs.
    std::vector<InkRect> inks(inputs.size());
    std::atomic<std::size_t> next{0};
    parallel_ranges(inputs.size(), 64, [&](std::size_t, std::size_t) {
        // The range handed in is ignored: the shared counter gives each index to exactly one
        // worker, so inks[i] and the input's pixels have a single writer and need no lock.
        for (std::size_t i; (i = next.fetch_add(1)) < inputs.size();) {
            const AtlasInput& in = inputs[i];
            const std::size_t needed = std::size_t{in.width} * in.height * 4;
            // Cut to the size the dimensions call for, so extra bytes are ignored and a short
            // buffer is recognised below by its length.
            const std::span<const std::uint8_t> rgba(in.rgba.data(), std::min(in.rgba.size(), needed));
            inks[i] = ink_rect(rgba, in.width, in.height);
            // A malformed input keeps its place but stays blank.
            if (rgba.size() == needed) {
                draw_input(in, rgba, placed.places[i].first, placed.places[i].second, width, out.pixels.data());
            }
        }
    });
    out.regions.reserve(inputs.size());
    out.ink.reserve(inputs.size());
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const AtlasInput& in = inputs[i];
        const auto [x, y] = placed.places[i];
        // The maps are filled on one thread after the drawing. When a key occurs twice, the later
        // input's region and ink replace the earlier ones, whose pixels stay in the atlas without
        // an entry.
        out.regions[in.key] = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(x + in.width),
                               static_cast<float>(y + in.height)};
        out.ink[in.key] = inks[i];
    }
    return out;
}

} // namespace

std::uint8_t premultiply(std::uint8_t colour, std::uint8_t alpha) { return premultiply_table()[alpha * 256 + colour]; }

// Scans each row from both ends for alpha above 16: alphas 0, 16, 17, 200, 0 give first = 2 and
// last = 4. An image with no such pixel, or with too few bytes, gets its whole rectangle and not
// an empty one.
InkRect ink_rect(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height) {
    const InkRect whole{0, 0, static_cast<float>(width), static_cast<float>(height)};
    if (width == 0 || height == 0 || rgba.size() < std::size_t{width} * height * 4) return whole;
    std::uint32_t x0 = width, y0 = height, x1 = 0, y1 = 0;
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint8_t* row = rgba.data() + std::size_t{y} * width * 4;
        std::uint32_t first = 0;
        while (first < width && row[first * 4 + 3] <= 16) ++first;
        if (first == width) continue;
        // The backward scan needs no lower bound, because it stops at the pixel found by the
        // forward scan at the latest.
        std::uint32_t last = width; // one past the last inked pixel
        while (row[(last - 1) * 4 + 3] <= 16) --last;
        x0 = std::min(x0, first);
        x1 = std::max(x1, last);
        y0 = std::min(y0, y);
        y1 = y + 1;
    }
    // last is at least 1 in any inked row, so zero means that no row had ink.
    if (x1 == 0) return whole;
    return {static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(x1), static_cast<float>(y1)};
}

std::optional<PackedAtlas> pack_rects(std::span<const AtlasInput> inputs, std::uint32_t width) {
    auto placed = layout(inputs, width);
    if (!placed) return std::nullopt;
    return render(inputs, *placed, width);
}

// With a max_side of 10000 the widths tried are 4096, 8192 and 10000. Heights are powers of two,
// so the tallest atlas accepted there is 8192. An input too wide for one width also leads to the
// next.
std::optional<PackedAtlas> pack_atlas(std::span<const AtlasInput> inputs, std::uint32_t max_side) {
    std::uint32_t width = std::min<std::uint32_t>(max_side, 4096);
    while (true) {
        // The layout is checked before any pixel memory is taken.
        auto placed = layout(inputs, width);
        if (placed && placed->height <= max_side) return render(inputs, *placed, width);
        // The widest layout has now been tried, so this ends the loop; the doubling below is done
        // in 64 bits and cannot wrap before it is capped.
        if (width >= max_side) return std::nullopt;
        width = static_cast<std::uint32_t>(std::min<std::uint64_t>(max_side, std::uint64_t{width} * 2));
    }
}

} // namespace quillon
