/*
 * Evaluates one fragment or one vertex at a time from plain arguments and keeps no state; what a
 * shader would sample from a texture is passed in by the caller. The small helpers stand in for
 * GLSL built-ins of the same names. A body pixel goes through fs_body_pre, the minimum over its
 * segments is taken by the caller, and fs_body_main turns that into a colour using the same
 * radius.
 */
#include "quillon/render/shade.hpp"

#include <algorithm>
#include <cmath>

namespace quillon::shade {

namespace {

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
float len(Vec2 v) { return std::sqrt(v.x * v.x + v.y * v.y); }
Vec4 premul(Vec4 c, float a) { return {c.x * a, c.y * a, c.z * a, a}; }
// With this form t = 0 gives exactly a and t = 1 exactly b, for finite inputs.
float mix(float a, float b, float t) { return a * (1.0f - t) + b * t; }
Vec4 mix(Vec4 a, Vec4 b, float t) { return {mix(a.x, b.x, t), mix(a.y, b.y, t), mix(a.z, b.z, t), mix(a.w, b.w, t)}; }
// Needs e0 < e1, since equal edges divide by zero. The callers pass a band of 2 * px, which is
// positive for a positive radius.
float smoothstep(float e0, float e1, float x) {
    const float u = clamp01((x - e0) / (e1 - e0));
    return u * u * (3.0f - 2.0f * u);
}

// These three must keep the values of TAU, SHADOW and BORDER in the shader sources.
constexpr float kTau = 6.28318530718f;
constexpr float kShadow = 0.078125f;
constexpr float kBorder = 0.1875f;

} // namespace

// The ramp is centred on the edge: 0.375 pixel inside gives 1, 0.375 outside gives 0.
float aa(float s) { return clamp01(s / 0.75f + 0.5f); }

float dist_to_seg(Vec2 p, Vec2 a, Vec2 b) {
    const Vec2 ab{b.x - a.x, b.y - a.y};
    const float len2 = ab.x * ab.x + ab.y * ab.y;
    // For a = (0, 0), b = (10, 0) and p = (13, 4), t would be 1.3 and is held at 1, so the
    // distance is measured to b and comes to 5.
    const float t = len2 <= 0.000001f ? 0.0f : clamp01(((p.x - a.x) * ab.x + (p.y - a.y) * ab.y) / len2);
    return len({p.x - (a.x + ab.x * t), p.y - (a.y + ab.y * t)});
}

Vec4 fs_main(const Varyings& in, Vec4 t) {
    const float mode = in.aux.x;
    const float d = len(in.local);
    const Vec4 c = in.color;
    const Vec4& aux = in.aux;
    // White at alpha 0.5 over an opaque white texel gives 0.5 in all four channels here, but keeps
    // the colour at 1 in mode 12, where the vertex alpha scales alpha alone.
    if (mode == 0.0f) return {c.x * t.x * c.w, c.y * t.y * c.w, c.z * t.z * c.w, c.w * t.w};
    if (mode == 12.0f) return {c.x * t.x, c.y * t.y, c.z * t.z, c.w * t.w};
    if (mode == 1.0f) {
        // The nearer of the two edges decides. With an outer radius of 44 and a width of 8, d = 40
        // lies 4 pixels inside both, while d = 36 is on the inner edge and gets 0.5.
        const float outer = aux.y, inner = outer - aux.z;
        return premul(c, aa(std::min(outer - d, d - inner)) * c.w);
    }
    if (mode == 2.0f) return premul(c, aa(aux.y - d) * c.w);
    if (mode == 3.0f) {
        const float x = clamp01(d / aux.y);
        // The exponential alone would still be about 0.011 at the radius and show a rim; the
        // second factor brings it to exactly 0.
        return premul(c, std::exp(-4.5f * x * x) * (1.0f - x * x) * c.w);
    }
    if (mode == 9.0f) {
        const float q = (d - aux.y) / aux.z;
        return premul(c, std::exp(-4.5f * q * q) * std::max(0.0f, 1.0f - q * q) * c.w);
    }
    if (mode == 10.0f) {
        float f = 1.0f;
        if (d > aux.y) {
            // With aux.y = 20 and aux.z = 24, d = 32 gives g = 0.5 and so a quarter of the
            // strength.
            const float g = clamp01((aux.y + aux.z - d) / aux.z);
            f = g * g;
        }
        return premul(c, f * c.w);
    }
    if (mode == 4.0f) {
        const Vec4 band = std::abs(aux.y) > 1.0f - aux.z ? in.color2 : c;
        return premul(band, band.w);
    }
    if (mode == 5.0f) {
        const float h = aux.y;
        // The nearest point on a horizontal core from -h to h, which makes a capsule. h must not
        // be negative, as std::clamp needs ordered bounds.
        const float k = std::clamp(in.local.x, -h, h);
        return premul(c, aa(aux.z - len({in.local.x - k, in.local.y})) * c.w);
    }
    if (mode == 7.0f) {
        const bool band = std::abs(d - aux.y) <= aux.z * 0.5f + 0.75f;
        const float ang = std::atan2(in.local.y, in.local.x);
        const float a0 = aux.w, a1 = in.color2.x;
        float rel = ang - a0;
        // Brings the angle into one turn counted from a0. With a0 = -1.571 and ang = -3.0, rel is
        // -1.429 and becomes 4.854, so arcs crossing the atan2 jump at pi stay whole.
        rel = rel - std::floor(rel / kTau) * kTau;
        const float span = a1 - a0;
        const float inside = band && rel <= span ? 1.0f : 0.0f;
        // An angle times the radius is a length in pixels, so the ends fade over 0.75 pixel
        // whatever the radius.
        const float fade = std::min(1.0f, std::min(rel, span - rel) * aux.y / 0.75f);
        return premul(c, inside * fade * c.w);
    }
    if (mode == 8.0f) {
        const float r = aux.y, b = aux.z;
        // The blend is never wider than the border itself, and the 0.001 floor keeps a border of
        // width 0 from dividing by zero.
        const float seam = clamp01((d - (r - b)) / std::max(std::min(0.75f, b), 0.001f) + 0.5f);
        const Vec4 m = mix(c, in.color2, seam);
        return premul(m, aa(r - d) * m.w);
    }
    if (mode == 11.0f) {
        const float hx = in.color2.x, hy = in.color2.y;
        const float r = std::min(aux.y, std::min(hx, hy));
        const float qx = std::abs(in.local.x) - (hx - r);
        const float qy = std::abs(in.local.y) - (hy - r);
        // The first term measures outside the corner centres, the second inside them. For half
        // sizes 45 and 35 with r = 16, the point (45, 0) has qx = 16 and qy = -19, so sd is 0, on
        // the edge.
        const float sd = len({std::max(qx, 0.0f), std::max(qy, 0.0f)}) + std::min(std::max(qx, qy), 0.0f) - r;
        return premul(c, aa(-sd) * c.w);
    }
    return premul(c, c.w);
}

float fs_body_pre(Vec2 p, Vec2 start, Vec2 end, float radius) { return dist_to_seg(p, start, end) / radius; }

Vec4 fs_body_main(const Varyings& in, float field) {
    const float r = in.aux.y, b = in.aux.z;
    const float d = field * r;
    const Vec4 color = in.color, color2 = in.color2;
    if (in.aux.w <= 0.5f) {
        const float seam = clamp01((d - (r - b)) / std::max(std::min(0.75f, b), 0.001f) + 0.5f);
        const Vec4 c = mix(color, color2, seam);
        return premul(c, aa(r - d) * c.w);
    }
    // Runs from 0 at the edge to 1 on the centre line, the reverse of d.
    const float position = clamp01(1.0f - d / r);
    const float px = 0.75f / r;
    const Vec4 shadow{0, 0, 0, 0.25f * clamp01(position / kShadow) * color2.w};
    const float w1 = smoothstep(kShadow - px, kShadow + px, position);
    const float t = clamp01((position - kBorder) / (1.0f - kBorder));
    const Vec4 gradient{mix(color.x, in.local.x, t), mix(color.y, in.local.y, t), mix(color.z, in.uv.z, t), color.w};
    const float w2 = smoothstep(kBorder - px, kBorder + px, position);
    const Vec4 c = mix(mix(shadow, color2, w1), gradient, w2);
    return premul(c, aa(r - d) * c.w);
}

BlitVertex blit_vertex(int index, float src_aspect, float dst_aspect, bool bottom_up) {
    static constexpr std::array<Vec2, 6> corners = {{{-1, -1}, {1, -1}, {1, 1}, {-1, -1}, {1, 1}, {-1, 1}}};
    const Vec2 p = corners[static_cast<std::size_t>(index) % 6];
    Vec2 q = p;
    if (src_aspect > dst_aspect) {
        // The image is shrunk along one axis only: a 16:9 source on a 4:3 surface gets y scaled by
        // 0.75. The uv below comes from the unscaled corner, so the whole image still shows.
        q.y = p.y * dst_aspect / src_aspect;
    } else {
        q.x = p.x * src_aspect / dst_aspect;
    }
    // With bottom_up the upper corners, p.y = 1, read v = 0, the image's first row.
    const float v = bottom_up ? 0.5f - p.y * 0.5f : 0.5f + p.y * 0.5f;
    return {q, {p.x * 0.5f + 0.5f, v}};
}

} // namespace quillon::shade
