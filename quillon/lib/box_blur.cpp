#include "quillon/lib/box_blur.hpp"

#include "quillon/lib/parallel.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

namespace quillon {

namespace {

// floor(sum / window) for every sum a window of bytes can reach. In single precision,
// (sum + 0.5) / window stays within the same integer as sum / window (its fraction is at most
// (window - 0.5) / window, and the rounding error is far below 0.5 / window for the windows
// images allow), and the multiply vectorises where integer division does not.
struct Divider {
    float inv;
    explicit Divider(std::uint32_t window) : inv(1.0f / static_cast<float>(window)) {}
    std::uint8_t operator()(std::uint32_t sum) const {
        // Through signed integers: the conversions SSE2 has.
        const auto s = static_cast<std::int32_t>(sum);
        return static_cast<std::uint8_t>(static_cast<std::int32_t>((static_cast<float>(s) + 0.5f) * inv));
    }
};

// Rows first..last: each is copied with r + 1 repeated edge pixels on both sides, so that the
// slide needs no clamping.
void blur_rows(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst, std::uint32_t width,
               std::size_t first, std::size_t last, std::uint32_t r, const Divider& div) {
    const std::size_t n = width;
    std::vector<std::uint8_t> line((n + 2 * (r + 1)) * 4);
    for (std::size_t y = first; y < last; ++y) {
        const std::uint8_t* row = src.data() + y * n * 4;
        for (std::size_t i = 0; i <= r; ++i) {
            std::memcpy(&line[i * 4], row, 4);
            std::memcpy(&line[(r + 1 + n + i) * 4], row + (n - 1) * 4, 4);
        }
        std::memcpy(&line[(r + 1) * 4], row, n * 4);
        // Padded pixel p holds source pixel p - (r + 1); output i covers padded i + 1 ..= i + 2r + 1.
        std::uint32_t sum[4] = {0, 0, 0, 0};
        for (std::size_t p = 1; p <= 2 * r + 1; ++p)
            for (int c = 0; c < 4; ++c) sum[c] += line[p * 4 + c];
        std::uint8_t* out = dst.data() + y * n * 4;
        for (std::size_t i = 0; i < n; ++i) {
            for (int c = 0; c < 4; ++c) out[i * 4 + c] = div(sum[c]);
            const std::uint8_t* enter = &line[(i + 2 * r + 2) * 4];
            const std::uint8_t* leave = &line[(i + 1) * 4];
            for (int c = 0; c < 4; ++c) sum[c] = sum[c] + enter[c] - leave[c];
        }
    }
}

// Columns: the bytes first..last of every row walk down at once, one running sum per column
// and channel, so that memory is read row by row.
void blur_columns(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst, std::uint32_t width,
                  std::uint32_t height, std::size_t first, std::size_t last, std::uint32_t r, const Divider& div) {
    const std::size_t row = std::size_t{width} * 4;
    const std::size_t span = last - first;
    const std::int64_t n = height;
    auto at = [&](std::int64_t t) {
        return src.data() + static_cast<std::size_t>(std::clamp<std::int64_t>(t, 0, n - 1)) * row + first;
    };
    std::vector<std::uint32_t> sum(span, 0);
    for (std::int64_t t = -static_cast<std::int64_t>(r); t <= static_cast<std::int64_t>(r); ++t) {
        const std::uint8_t* s = at(t);
        for (std::size_t k = 0; k < span; ++k) sum[k] += s[k];
    }
    for (std::int64_t i = 0; i < n; ++i) {
        std::uint8_t* __restrict d = dst.data() + static_cast<std::size_t>(i) * row + first;
        const std::uint8_t* __restrict enter = at(i + r + 1);
        const std::uint8_t* __restrict leave = at(i - r);
        std::uint32_t* __restrict acc = sum.data();
        for (std::size_t k = 0; k < span; ++k) d[k] = div(acc[k]);
        for (std::size_t k = 0; k < span; ++k) acc[k] += static_cast<std::uint32_t>(enter[k]) - leave[k];
    }
}

} // namespace

void box_blur_pass(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst, std::uint32_t width,
                   std::uint32_t height, std::uint32_t radius, bool horizontal) {
    const std::size_t bytes = std::size_t{width} * height * 4;
    if (bytes == 0 || src.size() < bytes || dst.size() < bytes) return;
    const std::uint32_t r = std::max<std::uint32_t>(radius, 1);
    const Divider div(2 * r + 1);
    // Lines are independent of each other, so a large image is split between a few threads.
    if (horizontal) {
        parallel_ranges(height, 64, [&](std::size_t first, std::size_t last) {
            blur_rows(src, dst, width, first, last, r, div);
        });
    } else {
        parallel_ranges(width, 128, [&](std::size_t first, std::size_t last) {
            blur_columns(src, dst, width, height, first * 4, last * 4, r, div);
        });
    }
}

} // namespace quillon
