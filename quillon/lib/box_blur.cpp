#include "quillon/lib/box_blur.hpp"

#include <algorithm>
#include <vector>

namespace quillon {

namespace {

// floor(sum / (2r + 1)) by table: exact, and cheaper than a division per sample.
std::vector<std::uint8_t> quotient_table(std::uint32_t radius) {
    const std::uint32_t window = 2 * radius + 1;
    std::vector<std::uint8_t> table(std::size_t{255} * window + 1);
    for (std::size_t s = 0; s < table.size(); ++s) table[s] = static_cast<std::uint8_t>(s / window);
    return table;
}

} // namespace

void box_blur_pass(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst, std::uint32_t width,
                   std::uint32_t height, std::uint32_t radius, bool horizontal) {
    const std::size_t bytes = std::size_t{width} * height * 4;
    if (bytes == 0 || src.size() < bytes || dst.size() < bytes) return;
    const std::int64_t r = std::max<std::uint32_t>(radius, 1);
    const auto table = quotient_table(static_cast<std::uint32_t>(r));

    // Lines of length n, `lines` of them; sample t of line l sits at l * line_step + t * step.
    const std::int64_t n = horizontal ? width : height;
    const std::size_t lines = horizontal ? height : width;
    const std::size_t step = horizontal ? 4 : std::size_t{width} * 4;
    const std::size_t line_step = horizontal ? std::size_t{width} * 4 : 4;
    auto at = [&](std::size_t line, std::int64_t t) {
        return line * line_step + static_cast<std::size_t>(std::clamp<std::int64_t>(t, 0, n - 1)) * step;
    };

    if (horizontal) {
        for (std::size_t line = 0; line < lines; ++line) {
            std::uint32_t sum[4] = {0, 0, 0, 0};
            for (std::int64_t t = -r; t <= r; ++t)
                for (int c = 0; c < 4; ++c) sum[c] += src[at(line, t) + c];
            for (std::int64_t i = 0; i < n; ++i) {
                const std::size_t o = at(line, i);
                for (int c = 0; c < 4; ++c) dst[o + c] = table[sum[c]];
                const std::size_t in = at(line, i + r + 1);
                const std::size_t out = at(line, i - r);
                for (int c = 0; c < 4; ++c) sum[c] = sum[c] + src[in + c] - src[out + c];
            }
        }
        return;
    }
    // Columns walk down all at once, one running sum per column and channel, so that memory is
    // read row by row.
    const std::size_t row = std::size_t{width} * 4;
    std::vector<std::uint32_t> sum(row, 0);
    for (std::int64_t t = -r; t <= r; ++t) {
        const std::uint8_t* s = src.data() + at(0, t);
        for (std::size_t k = 0; k < row; ++k) sum[k] += s[k];
    }
    for (std::int64_t i = 0; i < n; ++i) {
        std::uint8_t* d = dst.data() + at(0, i);
        for (std::size_t k = 0; k < row; ++k) d[k] = table[sum[k]];
        const std::uint8_t* in = src.data() + at(0, i + r + 1);
        const std::uint8_t* out = src.data() + at(0, i - r);
        for (std::size_t k = 0; k < row; ++k) sum[k] = sum[k] + in[k] - out[k];
    }
}

} // namespace quillon
