/*
 * Builds the GLSL sources as string constants at compile time by joining shared macro pieces, so a
 * vertex stage and the fragment stages behind it declare the same interface. Scene vertices pass
 * through unchanged apart from their position, and the fragment stage picks a formula from the
 * first component of aux. A slider body takes two steps: the prepass writes distances divided by
 * the radius into a texture, and the composite reads them back and multiplies by the radius again,
 * so it must be given the same radius. The vertex layouts at the end have to follow the attribute
 * locations declared in the sources.
 */
#include "quillon/render/scene_shader.hpp"

namespace quillon {

namespace {

// The one place where target pixels meet clip space. Pixels have y downwards, and a target keeps
// its top row first in memory, which GL puts at clip y = -1; so pixel y runs up clip y here. The
// fragment positions the body prepass reads (gl_FragCoord) then are target pixels as they are,
// and only the final copy onto a window whose rows run bottom-up flips the image.
#define TO_CLIP                                                                 \
    "vec4 to_clip(vec2 pos) {\n"                                                \
    "    return vec4(pos.x / screen_size.x * 2.0 - 1.0,\n"                      \
    "                pos.y / screen_size.y * 2.0 - 1.0, 0.0, 1.0);\n"           \
    "}\n"

// GLSL accepts the version directive only at the start of a source, so this piece has to come
// first in each string. It also declares screen_size, which to_clip and the body composite both
// rely on.
#define HEADER "#version 320 es\nprecision highp float;\nprecision highp int;\nuniform vec2 screen_size;\n"

// The direction is passed as a string literal, "out" in the vertex stage and "in" in the fragment
// stages. Names and types must agree on both sides for a program to link, which a single list
// ensures.
#define SCENE_VARYINGS(dir)                                                     \
    dir " vec2 v_local;\n" dir " vec4 v_color;\n" dir " vec4 v_color2;\n"       \
    dir " vec4 v_uv;\n" dir " vec4 v_aux;\n"

// Coverage from a signed distance (positive inside): 0.5 on the edge, ramped over 0.75 pixel.
#define AA "float aa(float s) { return clamp(s / 0.75 + 0.5, 0.0, 1.0); }\n"
// The alpha passed in is the final one, coverage included; the colour's own c.a is ignored here,
// so callers multiply it in themselves.
#define PREMUL "vec4 premul(vec4 c, float a) { return vec4(c.rgb * a, a); }\n"

} // namespace

// The clip w is 1, so the varyings are interpolated linearly in pixel space and v_local can serve
// as an offset in pixels. Mode and sizes in aux are interpolated too: the vertices of one
// primitive must carry the same mode, or the exact comparisons in the fragment stage miss it.
const std::string_view scene_vs_main = HEADER TO_CLIP R"(
layout(location = 0) in vec2 pos;
layout(location = 1) in vec2 local;
layout(location = 2) in vec4 color;
layout(location = 3) in vec4 color2;
layout(location = 4) in vec4 uv;
layout(location = 5) in vec4 aux;
)" SCENE_VARYINGS("out") R"(
void main() {
    gl_Position = to_clip(pos);
    v_local = local;
    v_color = color;
    v_color2 = color2;
    v_uv = uv;
    v_aux = aux;
}
)";

// The meaning of v_aux.y, z and w depends on the mode, and modes 7 and 11 even carry geometry in
// v_color2 instead of a colour. Modes 3, 9 and 10 divide by a size from v_aux, which therefore
// must not be zero. The texture reads name level 0 explicitly because implicit derivatives are
// undefined inside branches that differ between fragments. An unlisted mode falls through to the
// flat vertex colour. A changed formula here needs the same change in shade::fs_main.
const std::string_view scene_fs_main = HEADER AA PREMUL SCENE_VARYINGS("in") R"(
uniform highp sampler2D tex;
out vec4 frag;

const float TAU = 6.28318530718;

void main() {
    float mode = v_aux.x;
    float d = length(v_local);
    vec4 color = v_color;
    if (mode == 0.0) {
        // The atlas holds premultiplied colour: scaled once by the vertex alpha.
        vec4 t = textureLod(tex, v_uv.xy, 0.0);
        frag = vec4(color.rgb * t.rgb * color.a, color.a * t.a);
    } else if (mode == 12.0) {
        // Storyboard slots are coverage-weighted already (additive sprites keep RGB at alpha 0).
        vec4 t = textureLod(tex, v_uv.xy, 0.0);
        frag = vec4(color.rgb * t.rgb, color.a * t.a);
    } else if (mode == 1.0) {
        float outer = v_aux.y;
        float inner = outer - v_aux.z;
        float s = min(outer - d, d - inner);
        frag = premul(color, aa(s) * color.a);
    } else if (mode == 2.0) {
        frag = premul(color, aa(v_aux.y - d) * color.a);
    } else if (mode == 3.0) {
        float x = clamp(d / v_aux.y, 0.0, 1.0);
        frag = premul(color, exp(-4.5 * x * x) * (1.0 - x * x) * color.a);
    } else if (mode == 9.0) {
        float q = (d - v_aux.y) / v_aux.z;
        frag = premul(color, exp(-4.5 * q * q) * max(0.0, 1.0 - q * q) * color.a);
    } else if (mode == 10.0) {
        float f = 1.0;
        if (d > v_aux.y) {
            float g = clamp((v_aux.y + v_aux.z - d) / v_aux.z, 0.0, 1.0);
            f = g * g;
        }
        frag = premul(color, f * color.a);
    } else if (mode == 4.0) {
        float t = abs(v_aux.y);
        vec4 c = t > 1.0 - v_aux.z ? v_color2 : color;
        frag = premul(c, c.a);
    } else if (mode == 5.0) {
        float h = v_aux.y;
        float k = clamp(v_local.x, -h, h);
        float dc = length(vec2(v_local.x - k, v_local.y));
        frag = premul(color, aa(v_aux.z - dc) * color.a);
    } else if (mode == 7.0) {
        bool band = abs(d - v_aux.y) <= v_aux.z * 0.5 + 0.75;
        float ang = atan(v_local.y, v_local.x);
        float a0 = v_aux.w;
        float a1 = v_color2.x;
        float rel = ang - a0;
        rel = rel - floor(rel / TAU) * TAU;
        float span = a1 - a0;
        bool in_arc = rel <= span;
        float inside = (band && in_arc) ? 1.0 : 0.0;
        float fade = min(1.0, min(rel, span - rel) * v_aux.y / 0.75);
        frag = premul(color, inside * fade * color.a);
    } else if (mode == 8.0) {
        float r = v_aux.y;
        float b = v_aux.z;
        float seam = clamp((d - (r - b)) / max(min(0.75, b), 0.001) + 0.5, 0.0, 1.0);
        vec4 c = mix(color, v_color2, seam);
        frag = premul(c, aa(r - d) * c.a);
    } else if (mode == 11.0) {
        float hx = v_color2.x;
        float hy = v_color2.y;
        float r = min(v_aux.y, min(hx, hy));
        float qx = abs(v_local.x) - (hx - r);
        float qy = abs(v_local.y) - (hy - r);
        float sd = length(vec2(max(qx, 0.0), max(qy, 0.0))) + min(max(qx, qy), 0.0) - r;
        frag = premul(color, aa(-sd) * color.a);
    } else {
        frag = premul(color, color.a);
    }
}
)";

// The segment's ends and radius must be equal on all vertices of its quad; interpolation then
// leaves them constant, and each fragment measures against the true segment.
const std::string_view scene_vs_body_pre = HEADER TO_CLIP R"(
layout(location = 0) in vec2 pos;
layout(location = 1) in vec2 start;
layout(location = 2) in vec2 end;
layout(location = 3) in float radius;
out vec2 v_start;
out vec2 v_end;
out float v_radius;

void main() {
    gl_Position = to_clip(pos);
    v_start = start;
    v_end = end;
    v_radius = radius;
}
)";

// The projection of p is clamped to the segment, which gives round caps. A segment shorter than a
// thousandth of a pixel counts as the point a, avoiding a division by almost zero.
#define DIST_TO_SEG                                                             \
    "float distToSeg(vec2 p, vec2 a, vec2 b) {\n"                               \
    "    vec2 ab = b - a;\n"                                                    \
    "    float len2 = dot(ab, ab);\n"                                           \
    "    float t = len2 <= 0.000001 ? 0.0 : clamp(dot(p - a, ab) / len2, 0.0, 1.0);\n" \
    "    return length(p - (a + ab * t));\n"                                    \
    "}\n"

// Dividing by the radius puts the body's edge at 1.0: 25 pixels from a segment of radius 50 gives
// 0.5. The radius must not be zero.
const std::string_view scene_fs_body_pre = HEADER DIST_TO_SEG R"(
in vec2 v_start;
in vec2 v_end;
in float v_radius;
out vec4 frag;

void main() {
    // Normalised distance to this segment; the minimum blend keeps the nearest segment's.
    frag = vec4(distToSeg(gl_FragCoord.xy, v_start, v_end) / v_radius);
}
)";

// v_uv.xy holds a position in target pixels here, turned into texture coordinates by screen_size,
// and the inner colour travels in v_local.xy and v_uv.z. In the second style the bands are
// fractions of the radius, counted from the edge inwards: with r = 48 the shadow takes 3.75 pixels
// and the border ends at 9. px is 0.75 pixel in those same units, so the band seams stay equally
// soft at any radius.
const std::string_view scene_fs_body_main = HEADER AA PREMUL SCENE_VARYINGS("in") R"(
uniform highp sampler2D tex;
out vec4 frag;

const float SHADOW = 0.078125;
const float BORDER = 0.1875;

void main() {
    float r = v_aux.y;
    float b = v_aux.z;
    float d = textureLod(tex, v_uv.xy / screen_size, 0.0).r * r;
    vec4 color = v_color;
    vec4 color2 = v_color2;
    if (v_aux.w <= 0.5) {
        float seam = clamp((d - (r - b)) / max(min(0.75, b), 0.001) + 0.5, 0.0, 1.0);
        vec4 c = mix(color, color2, seam);
        frag = premul(c, aa(r - d) * c.a);
    } else {
        vec3 inner = vec3(v_local.x, v_local.y, v_uv.z);
        float position = clamp(1.0 - d / r, 0.0, 1.0);
        float px = 0.75 / r;
        float ramp_a = 0.25 * clamp(position / SHADOW, 0.0, 1.0) * color2.a;
        vec4 shadow = vec4(0.0, 0.0, 0.0, ramp_a);
        float w1 = smoothstep(SHADOW - px, SHADOW + px, position);
        float t = clamp((position - BORDER) / (1.0 - BORDER), 0.0, 1.0);
        vec4 gradient = vec4(mix(color.rgb, inner, t), color.a);
        float w2 = smoothstep(BORDER - px, BORDER + px, position);
        vec4 c = mix(mix(shadow, color2, w1), gradient, w2);
        frag = premul(c, aa(r - d) * c.a);
    }
}
)";

// The stride comes first, then location, component count and byte offset for each attribute. The
// last one starts at 64 and holds four floats, which ends at the stride of 80.
lumo::gpu::VertexLayout scene_vertex_layout() {
    return {80, {{0, 2, 0}, {1, 2, 8}, {2, 4, 16}, {3, 4, 32}, {4, 4, 48}, {5, 4, 64}}};
}

// The single float of the radius at offset 24 completes the 28 bytes.
lumo::gpu::VertexLayout body_vertex_layout() { return {28, {{0, 2, 0}, {1, 2, 8}, {2, 2, 16}, {3, 1, 24}}}; }

} // namespace quillon
