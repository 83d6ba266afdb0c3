/*
 * Computes the two upscaling families pixel by pixel in plain loops. The FSR path turns bytes into
 * floats, enlarges with easu, rounds to bytes, sharpens with rcas and rounds again. The Anime4K
 * path feeds each network's result to the next, rounding stored images to half floats, and applies
 * the highlight clamp last. The functions keep no state between calls, and reads beyond an edge
 * repeat the edge pixel, so sources need at least one pixel.
 */
#include "sablemere/render/upscale_reference.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

namespace sablemere::render::reference {
namespace {

// Subtracting the float's bits negates its exponent, which gives a rough reciprocal without a
// division: 1.0 yields about 0.939. Meant for values of zero or more; zero yields a huge finite
// number, not infinity, so a product with zero stays zero.
float rcp_lo(float a) { return std::bit_cast<float>(0x7ef07ebbu - std::bit_cast<std::uint32_t>(a)); }
// The shift halves the exponent and the subtraction negates it, a rough 1/sqrt(a): 4.0 yields
// about 0.478.
float rsq_lo(float a) { return std::bit_cast<float>(0x5f347d74u - (std::bit_cast<std::uint32_t>(a) >> 1u)); }
float rcp_med(float a) {
    // A bit-level first guess, then one Newton step that squares the relative error: for 1.0 the
    // guess 0.944 becomes 0.997. Zero still gives a finite result.
    const float b = std::bit_cast<float>(0x7ef19fffu - std::bit_cast<std::uint32_t>(a));
    return b * (-b * a + 2.0f);
}
float saturate(float v) { return std::clamp(v, 0.0f, 1.0f); }
// GLSL's min and max: the second operand when the comparison fails.
float gmin(float a, float b) { return b < a ? b : a; }
float gmax(float a, float b) { return a < b ? b : a; }

using Rgb = std::array<float, 3>;

// Takes signed coordinates so that callers may step outside: x = -1 reads column 0. It only refers
// to the image, which has to outlive it.
struct Clamped {
    const FloatImage& image;
    Rgb rgb(int x, int y) const {
        const auto cx = static_cast<std::uint32_t>(std::clamp(x, 0, static_cast<int>(image.width) - 1));
        const auto cy = static_cast<std::uint32_t>(std::clamp(y, 0, static_cast<int>(image.height) - 1));
        return {image.at(cx, cy, 0), image.at(cx, cy, 1), image.at(cx, cy, 2)};
    }
};

// Green counts fully, red and blue by half, so white gives 2, not 1. The four-value overload
// further down uses other weights; the argument type picks between them.
float luma(const Rgb& c) { return c[2] * 0.5f + (c[0] * 0.5f + c[1]); }

void analyse(float& dir_x_acc, float& dir_y_acc, float& len, float w, float a, float b, float c, float d, float e) {
    float len_x = gmax(std::abs(d - c), std::abs(c - b));
    len_x = rcp_lo(len_x);
    const float dir_x = d - b;
    dir_x_acc += dir_x * w;
    len_x = saturate(std::abs(dir_x) * len_x);
    len += len_x * len_x * w;
    float len_y = gmax(std::abs(e - c), std::abs(c - a));
    len_y = rcp_lo(len_y);
    const float dir_y = e - a;
    dir_y_acc += dir_y * w;
    len_y = saturate(std::abs(dir_y) * len_y);
    len += len_y * len_y * w;
}

void tap(Rgb& acc, float& acc_w, float off_x, float off_y, float dir_x, float dir_y, float len_x, float len_y,
         float lob, float clp, const Rgb& c) {
    // Rotates the offset into the edge's frame and scales each axis separately, so the kernel can
    // be long along one and short along the other.
    const float vx = (off_x * dir_x + off_y * dir_y) * len_x;
    const float vy = (off_x * -dir_y + off_y * dir_x) * len_y;
    // Past clp the window would rise again, so the squared distance stops there, where wa is close
    // to zero.
    const float d2 = gmin(vx * vx + vy * vy, clp);
    float wb = 2.0f / 5.0f * d2 - 1.0f;
    float wa = lob * d2 - 1.0f;
    wb *= wb;
    wa *= wa;
    // Rescales the base so that it is 1 at the centre and 0 at a squared distance of 1: 25/16 *
    // 0.36 - 9/16 = 0. Beyond that it goes negative, which is what sharpens.
    wb = 25.0f / 16.0f * wb - (25.0f / 16.0f - 1.0f);
    const float w = wb * wa;
    for (int i = 0; i < 3; ++i) acc[i] += c[i] * w;
    acc_w += w;
}

} // namespace

FloatImage to_float(const quillon::RgbaImage& image) {
    FloatImage out{image.width, image.height, std::vector<float>(image.rgba.size())};
    for (std::size_t i = 0; i < image.rgba.size(); ++i) out.rgba[i] = static_cast<float>(image.rgba[i]) / 255.0f;
    return out;
}

quillon::RgbaImage to_bytes(const FloatImage& image) {
    quillon::RgbaImage out{std::vector<std::uint8_t>(image.rgba.size()), image.width, image.height};
    // Clamping first keeps the cast in range: 1.2 becomes 255. A value of 0.5 gives 127.5, which
    // rounds away from zero to 128.
    for (std::size_t i = 0; i < image.rgba.size(); ++i)
        out.rgba[i] = static_cast<std::uint8_t>(std::lround(saturate(image.rgba[i]) * 255.0f));
    return out;
}

FloatImage to_half(FloatImage image) {
    // Narrowing and widening again leaves the loss in the value: 0.1 comes back as about 0.09998.
    for (float& v : image.rgba) v = static_cast<float>(static_cast<_Float16>(v));
    return image;
}

// For each output pixel, estimates the direction and strength of the local edge from twelve source
// pixels, shapes a kernel to it, then takes the weighted mean of the same twelve.
FloatImage easu(const FloatImage& source, std::uint32_t width, std::uint32_t height) {
    FloatImage out{width, height, std::vector<float>(std::size_t{width} * height * 4)};
    const Clamped in{source};
    const auto in_w = static_cast<float>(source.width), in_h = static_cast<float>(source.height);
    const auto out_w = static_cast<float>(width), out_h = static_cast<float>(height);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            // Maps pixel centres to pixel centres. From 2 to 4 pixels wide, x = 0 lands on -0.25:
            // the floor is -1 and the fraction 0.75, and clamped reads turn column -1 into column
            // 0.
            float ppx = (static_cast<float>(x) + 0.5f) * in_w / out_w - 0.5f;
            float ppy = (static_cast<float>(y) + 0.5f) * in_h / out_h - 0.5f;
            const float fx = std::floor(ppx), fy = std::floor(ppy);
            ppx -= fx;
            ppy -= fy;
            const int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
            //    b c
            //  e f g h
            //  i j k l
            //    n o
            const Rgb b = in.rgb(ix, iy - 1), c = in.rgb(ix + 1, iy - 1);
            // f is the pixel at the floor; f, g, j and k surround the sampled point.
            const Rgb e = in.rgb(ix - 1, iy), f = in.rgb(ix, iy), g = in.rgb(ix + 1, iy), h = in.rgb(ix + 2, iy);
            const Rgb i = in.rgb(ix - 1, iy + 1), j = in.rgb(ix, iy + 1), k = in.rgb(ix + 1, iy + 1),
                      l = in.rgb(ix + 2, iy + 1);
            const Rgb n = in.rgb(ix, iy + 2), o = in.rgb(ix + 1, iy + 2);
            const float bl = luma(b), cl = luma(c), el = luma(e), fl = luma(f), gl = luma(g), hl = luma(h),
                        il = luma(i), jl = luma(j), kl = luma(k), ll = luma(l), nl = luma(n), ol = luma(o);

            float dir_x = 0, dir_y = 0, len = 0;
            // One call for each of f, g, j and k as the centre, with its bilinear weight; the four
            // weights sum to 1.
            analyse(dir_x, dir_y, len, (1.0f - ppx) * (1.0f - ppy), bl, el, fl, gl, jl);
            analyse(dir_x, dir_y, len, ppx * (1.0f - ppy), cl, fl, gl, hl, kl);
            analyse(dir_x, dir_y, len, (1.0f - ppx) * ppy, fl, il, jl, kl, nl);
            analyse(dir_x, dir_y, len, ppx * ppy, gl, jl, kl, ll, ol);

            float dir_r = dir_x * dir_x + dir_y * dir_y;
            // In nearly flat areas the gradient is too small to normalise, so the direction
            // becomes horizontal and dir_y keeps its tiny value.
            const bool zero = dir_r < 1.0f / 32768.0f;
            dir_r = zero ? 1.0f : rsq_lo(dir_r);
            dir_x = zero ? 1.0f : dir_x;
            dir_x *= dir_r;
            dir_y *= dir_r;
            // Both axes add up to 1 each, so halving brings the sum back to 0..1; squaring then
            // favours clear edges.
            len = len * 0.5f;
            len *= len;
            // About 1 for an edge along an axis and about 1.41 for a diagonal one, to make up for
            // the wider pixel spacing there.
            const float stretch = (dir_x * dir_x + dir_y * dir_y) * rcp_lo(gmax(std::abs(dir_x), std::abs(dir_y)));
            const float len2_x = 1.0f + (stretch - 1.0f) * len;
            const float len2_y = 1.0f - 0.5f * len;
            // Goes from 0.5 in flat areas to 0.21 on a strong edge, which widens the window: its
            // cut-off clp is roughly the reciprocal, near 2 and near 4.8.
            const float lob = 0.5f + ((1.0f / 4.0f - 0.04f) - 0.5f) * len;
            const float clp = rcp_lo(lob);

            Rgb acc{0, 0, 0};
            float acc_w = 0;
            // Positions are given relative to f; subtracting the fraction makes them relative to
            // the sampled point. The order of the twelve calls affects the rounding of the float
            // sums.
            const auto add = [&](float tx, float ty, const Rgb& colour) {
                tap(acc, acc_w, tx - ppx, ty - ppy, dir_x, dir_y, len2_x, len2_y, lob, clp, colour);
            };
            add(0, -1, b);
            add(1, -1, c);
            add(-1, 1, i);
            add(0, 1, j);
            add(0, 0, f);
            add(-1, 0, e);
            add(1, 1, k);
            add(2, 1, l);
            add(2, 0, h);
            add(1, 0, g);
            add(1, 2, o);
            add(0, 2, n);

            float* px = &out.rgba[(std::size_t{y} * width + x) * 4];
            for (int ch = 0; ch < 3; ++ch) {
                const float mn = gmin(gmin(f[ch], g[ch]), gmin(j[ch], k[ch]));
                const float mx = gmax(gmax(f[ch], g[ch]), gmax(j[ch], k[ch]));
                // Negative weights can overshoot, so the normalised sum is held within the range
                // of the four nearest pixels, channel by channel, which prevents ringing.
                px[ch] = gmin(mx, gmax(mn, acc[ch] * (1.0f / acc_w)));
            }
            px[3] = 1.0f;
        }
    }
    return out;
}

// Subtracts a small share of the four direct neighbours from each pixel and renormalises. The
// share is limited by the local contrast so that the result does not clip.
FloatImage rcas(const FloatImage& source) {
    constexpr float lobe_limit = 0.25f - 1.0f / 16.0f;
    constexpr float sharpness = 0.15f;
    const auto channel_lobe = [](float mn, float mx) {
        // The most negative weight that keeps the result above 0 and below 1. For neighbours from
        // 0.2 to 0.8 both limits are 0.0625, so the lobe is -0.0625. The 1/65536 terms avoid a
        // division by zero on pure black or white.
        const float hit_min = mn / (4.0f * gmax(mx, 1.0f / 65536.0f));
        const float hit_max = (1.0f - mx) / gmin(4.0f * mn - 4.0f, -1.0f / 65536.0f);
        return gmax(-hit_min, hit_max);
    };
    FloatImage out{source.width, source.height, std::vector<float>(source.rgba.size())};
    const Clamped in{source};
    for (std::uint32_t y = 0; y < source.height; ++y) {
        for (std::uint32_t x = 0; x < source.width; ++x) {
            const int ix = static_cast<int>(x), iy = static_cast<int>(y);
            const Rgb b = in.rgb(ix, iy - 1), d = in.rgb(ix - 1, iy), e = in.rgb(ix, iy), f = in.rgb(ix + 1, iy),
                      h = in.rgb(ix, iy + 1);
            const float bl = luma(b), dl = luma(d), el = luma(e), fl = luma(f), hl = luma(h);
            // Measures how far the centre stands out from its neighbours' mean, relative to the
            // local range. A lone bright pixel comes near 1 and has its sharpening halved, so
            // noise is not amplified as much as detail.
            float nz = 0.25f * bl + 0.25f * dl + 0.25f * fl + 0.25f * hl - el;
            const float range = gmax(gmax(gmax(bl, gmax(dl, el)), fl), hl) - gmin(gmin(gmin(bl, gmin(dl, el)), fl), hl);
            nz = saturate(std::abs(nz) * rcp_med(range));
            nz = -0.5f * nz + 1.0f;
            float lobe = -1e30f;
            for (int ch = 0; ch < 3; ++ch) {
                const float mn = gmin(gmin(b[ch], d[ch]), gmin(f[ch], h[ch]));
                const float mx = gmax(gmax(b[ch], d[ch]), gmax(f[ch], h[ch]));
                // Limits are zero or below, so the maximum is the strictest channel's. One shared
                // lobe for all three keeps the hue from shifting.
                lobe = gmax(lobe, channel_lobe(mn, mx));
            }
            // Ends up between -0.028125 and 0, so the divisor 4 * lobe + 1 below stays well away
            // from zero.
            lobe = gmax(-lobe_limit, gmin(lobe, 0.0f)) * sharpness;
            lobe *= nz;
            const float rcp_l = rcp_med(4.0f * lobe + 1.0f);
            float* px = &out.rgba[(std::size_t{y} * source.width + x) * 4];
            for (int ch = 0; ch < 3; ++ch)
                px[ch] = (lobe * b[ch] + lobe * d[ch] + lobe * h[ch] + lobe * f[ch] + e[ch]) * rcp_l;
            px[3] = 1.0f;
        }
    }
    return out;
}

quillon::RgbaImage fsr(const quillon::RgbaImage& source, std::uint32_t width, std::uint32_t height) {
    return to_bytes(rcas(to_float(to_bytes(easu(to_float(source), width, height)))));
}

FloatImage fit(const FloatImage& source, std::uint32_t width, std::uint32_t height) {
    FloatImage out{width, height, std::vector<float>(std::size_t{width} * height * 4)};
    const int last_x = static_cast<int>(source.width) - 1, last_y = static_cast<int>(source.height) - 1;
    for (std::uint32_t y = 0; y < height; ++y) {
        const float sy = (static_cast<float>(y) + 0.5f) / static_cast<float>(height) * static_cast<float>(source.height) - 0.5f;
        const float y0f = std::floor(sy), ty = sy - y0f;
        const auto y0 = static_cast<std::uint32_t>(std::clamp(static_cast<int>(y0f), 0, last_y));
        // Steps on from the unclamped floor: for a position of -0.25 both rows become row 0.
        // Adding 1 after the clamp would blend in row 1 at the top edge.
        const auto y1 = static_cast<std::uint32_t>(std::clamp(static_cast<int>(y0f) + 1, 0, last_y));
        for (std::uint32_t x = 0; x < width; ++x) {
            const float sx = (static_cast<float>(x) + 0.5f) / static_cast<float>(width) * static_cast<float>(source.width) - 0.5f;
            const float x0f = std::floor(sx), tx = sx - x0f;
            const auto x0 = static_cast<std::uint32_t>(std::clamp(static_cast<int>(x0f), 0, last_x));
            const auto x1 = static_cast<std::uint32_t>(std::clamp(static_cast<int>(x0f) + 1, 0, last_x));
            float* px = &out.rgba[(std::size_t{y} * width + x) * 4];
            for (int ch = 0; ch < 4; ++ch) {
                const float top = source.at(x0, y0, ch) * (1 - tx) + source.at(x1, y0, ch) * tx;
                const float bottom = source.at(x0, y1, ch) * (1 - tx) + source.at(x1, y1, ch) * tx;
                px[ch] = top * (1 - ty) + bottom * ty;
            }
        }
    }
    return out;
}

} // namespace sablemere::render::reference

#include "sablemere/render/anime4k_chain.hpp"
#include "sablemere/render/anime4k_weights.hpp"

#include <map>
#include <string_view>

namespace sablemere::render::reference {
namespace {

FloatImage blank(std::uint32_t w, std::uint32_t h) { return FloatImage{w, h, std::vector<float>(std::size_t{w} * h * 4)}; }

std::array<float, 4> texel(const FloatImage& image, int x, int y) {
    const auto cx = static_cast<std::uint32_t>(std::clamp(x, 0, static_cast<int>(image.width) - 1));
    const auto cy = static_cast<std::uint32_t>(std::clamp(y, 0, static_cast<int>(image.height) - 1));
    const float* p = &image.rgba[(std::size_t{cy} * image.width + cx) * 4];
    return {p[0], p[1], p[2], p[3]};
}

float luma(const std::array<float, 4>& c) { return c[0] * 0.299f + c[1] * 0.587f + c[2] * 0.114f; }

} // namespace

// Runs the passes in their listed order, each reading earlier results by name, so an input that
// has not been stored yet makes the lookup throw. The names are views and are only used during the
// call.
FloatImage anime4k_network(const anime4k::Weights& weights, const FloatImage& source) {
    const std::uint32_t w = source.width, h = source.height;
    std::map<std::string_view, FloatImage> features{{"MAIN", source}};
    // Pointers into the map stay valid while later passes add entries, because map nodes do not
    // move.
    std::vector<const FloatImage*> lasts;
    const FloatImage* restored = nullptr;
    for (const anime4k::Pass& pass : weights.passes) {
        const bool output = pass.output == "output";
        FloatImage out = blank(w, h);
        std::vector<const FloatImage*> inputs;
        for (std::string_view name : pass.inputs) inputs.push_back(&features.at(name));
        for (std::uint32_t y = 0; y < h; ++y) {
            for (std::uint32_t x = 0; x < w; ++x) {
                std::array<float, 4> r{pass.bias[0], pass.bias[1], pass.bias[2], pass.bias[3]};
                for (const anime4k::Term& t : pass.terms) {
                    const anime4k::Group& g = pass.groups[t.group];
                    auto v = texel(*inputs[static_cast<std::size_t>(g.input)], static_cast<int>(x) + t.dx,
                                   static_cast<int>(y) + t.dy);
                    // The sign picks the half that passes: for -0.3 a positive activation gives 0,
                    // a negative one 0.3, and zero leaves -0.3.
                    for (float& c : v) c = g.activation > 0 ? std::max(c, 0.0f) : g.activation < 0 ? std::max(-c, 0.0f) : c;
                    // The 4x4 weights are stored column by column, one column for each input
                    // channel.
                    for (int col = 0; col < 4; ++col)
                        for (int row = 0; row < 4; ++row) r[row] += t.w[col * 4 + row] * v[col];
                }
                // This pass yields a correction, not a picture: it is added to the source's
                // colour, and alpha comes from the source.
                if (output) {
                    const auto c = texel(source, static_cast<int>(x), static_cast<int>(y));
                    r = {saturate(c[0] + r[0]), saturate(c[1] + r[1]), saturate(c[2] + r[2]), saturate(c[3])};
                }
                std::copy(r.begin(), r.end(), &out.rgba[(std::size_t{y} * w + x) * 4]);
            }
        }
        // Rounded before it is stored, so later passes read the half-float value.
        auto& stored = features[pass.output] = to_half(std::move(out));
        if (output) restored = &stored;
        if (pass.output.starts_with("conv2d_last_tf")) lasts.push_back(&stored);
    }
    if (restored) return *restored;
    FloatImage base = fit(source, w * 2, h * 2);
    FloatImage out = blank(w * 2, h * 2);
    for (std::uint32_t y = 0; y < h * 2; ++y) {
        for (std::uint32_t x = 0; x < w * 2; ++x) {
            // Each 2x2 output block takes its pixels from the four channels of one texel: (5, 2)
            // reads texel (2, 1), channel 1.
            const int ch = static_cast<int>((y % 2) * 2 + x % 2);
            float* p = &out.rgba[(std::size_t{y} * w * 2 + x) * 4];
            for (int c = 0; c < 3; ++c) {
                // With three final textures each colour has its own; otherwise the first one's
                // detail is added to all three colours. At least one must exist.
                const FloatImage& last = *lasts[lasts.size() == 3 ? static_cast<std::size_t>(c) : 0];
                p[c] = saturate(base.at(x, y, c) + last.at(x / 2, y / 2, ch));
            }
            p[3] = saturate(base.at(x, y, 3));
        }
    }
    return to_half(std::move(out));
}

// Runs the networks one after another. The highlight stage only measures; its limit is applied to
// the finished image, wherever the stage stands in the list.
FloatImage anime4k_chain(quillon::Anime4kPreset preset, quillon::Anime4kSize size, const FloatImage& source) {
    FloatImage current = source;
    std::optional<FloatImage> stats;
    for (const Anime4kStageRun& stage : anime4k_stages(preset, size)) {
        if (stage.stage == Anime4kStage::ClampHighlights) {
            // Reads the original source, not the current image. A horizontal maximum over five
            // pixels followed by a vertical one gives the brightest luma of a 5x5 window in ten
            // reads, not twenty-five.
            FloatImage across = blank(source.width, source.height), down = across;
            for (std::uint32_t y = 0; y < source.height; ++y)
                for (std::uint32_t x = 0; x < source.width; ++x) {
                    float m = 0;
                    for (int i = -2; i <= 2; ++i) m = gmax(m, luma(texel(source, static_cast<int>(x) + i, static_cast<int>(y))));
                    float* p = &across.rgba[(std::size_t{y} * source.width + x) * 4];
                    p[0] = m;
                    p[3] = 1;
                }
            across = to_half(std::move(across));
            for (std::uint32_t y = 0; y < source.height; ++y)
                for (std::uint32_t x = 0; x < source.width; ++x) {
                    float m = 0;
                    for (int i = -2; i <= 2; ++i) m = gmax(m, texel(across, static_cast<int>(x), static_cast<int>(y) + i)[0]);
                    float* p = &down.rgba[(std::size_t{y} * source.width + x) * 4];
                    p[0] = m;
                    p[3] = 1;
                }
            stats = to_half(std::move(down));
            continue;
        }
        current = anime4k_network(*anime4k_weights(stage.stage, stage.run), current);
    }
    if (!stats) return current;
    // The limits have the source's size, so they are enlarged to match the result before the
    // comparison.
    const FloatImage top = fit(*stats, current.width, current.height);
    FloatImage out = current;
    for (std::size_t i = 0; i < out.rgba.size(); i += 4) {
        const std::array<float, 4> c{current.rgba[i], current.rgba[i + 1], current.rgba[i + 2], current.rgba[i + 3]};
        const float l = luma(c);
        // The excess over the local limit, or 0 when below it. A luma of 0.9 under a limit of 0.7
        // takes 0.2 off each colour; as the luma weights sum to 1, the luma drops to 0.7.
        const float lowered = l - gmin(l, top.rgba[i]);
        for (int k = 0; k < 3; ++k) out.rgba[i + k] = c[k] - lowered;
    }
    return to_half(std::move(out));
}

} // namespace sablemere::render::reference
