/*
 * Assembles the compute shaders of the Anime4K chain as GLSL text. Convolution weights are written
 * into the source as constants, so equal passes yield equal text and can share a program. Sampler
 * names declared here must match those the chain binds. Because dispatches are rounded up to whole
 * workgroups, the shaders return early for pixels outside the target.
 */
#include "sablemere/render/anime4k_shaders.hpp"

#include <fmt/format.h>

namespace sablemere::render::anime4k {
namespace {

// The load helper clamps coordinates, so a kernel reaching past the border repeats the edge texel.
constexpr std::string_view kHead = R"(#version 310 es
precision highp float;
layout(local_size_x = 8, local_size_y = 8) in;
layout(rgba16f, binding = 0) writeonly uniform highp image2D dst;
vec4 load(highp sampler2D t, ivec2 p) { return texelFetch(t, clamp(p, ivec2(0), textureSize(t, 0) - 1), 0); }
)";

// Ten significant digits preserve a float exactly, and the exponent form keeps whole values as
// float literals: 1 becomes 1.000000000e+00.
std::string number(float v) { return fmt::format("{:.9e}", v); }

} // namespace

// The result starts at the bias and gains one matrix product per term. Input i is declared as "in"
// plus its index, the naming the chain uses when binding.
std::string conv_shader(const Pass& pass, bool residual) {
    std::string s(kHead);
    for (std::size_t i = 0; i < pass.inputs.size(); ++i) s += fmt::format("uniform highp sampler2D in{};\n", i);
    if (residual) s += "uniform highp sampler2D source;\n";
    s += "void main() {\n    ivec2 id = ivec2(gl_GlobalInvocationID.xy);\n";
    s += "    if (any(greaterThanEqual(id, imageSize(dst)))) return;\n";
    s += fmt::format("    vec4 r = vec4({}, {}, {}, {});\n", number(pass.bias[0]), number(pass.bias[1]),
                     number(pass.bias[2]), number(pass.bias[3]));
    for (const Term& t : pass.terms) {
        const Group& g = pass.groups[t.group];
        std::string x = fmt::format("load(in{}, id + ivec2({}, {}))", g.input, t.dx, t.dy);
        // A positive activation keeps the positive part and a negative one the flipped negative
        // part; zero passes the value through. For -0.3 they give 0, 0.3 and -0.3.
        if (g.activation > 0) x = "max(" + x + ", 0.0)";
        if (g.activation < 0) x = "max(-" + x + ", 0.0)";
        // GLSL fills matrices by column, so the first four weights are what the input's red
        // channel adds to the four outputs.
        s += "    r += mat4(";
        for (int k = 0; k < 16; ++k) s += (k ? ", " : "") + number(t.w[k]);
        s += ") * " + x + ";\n";
    }
    if (residual) {
        // The network yields a correction to the source colour; alpha is taken over from the
        // source.
        s += "    vec4 c = texelFetch(source, id, 0);\n";
        s += "    r = clamp(vec4(c.rgb + r.rgb, c.a), 0.0, 1.0);\n";
    }
    s += "    imageStore(dst, id, r);\n}\n";
    return s;
}

// Four target pixels share one source texel and pick a channel by their position in the block:
// pixel (5, 3) reads texel (2, 1), channel 1 x 2 + 1 = 3.
std::string depth_to_space_shader(int lasts) {
    std::string s(kHead);
    for (int i = 0; i < lasts; ++i) s += fmt::format("uniform highp sampler2D last{};\n", i);
    s += "uniform highp sampler2D source;\n";
    s += R"(void main() {
    ivec2 id = ivec2(gl_GlobalInvocationID.xy);
    ivec2 size = imageSize(dst);
    if (any(greaterThanEqual(id, size))) return;
    ivec2 at = id / 2;
    int ch = (id.y % 2) * 2 + id.x % 2;
)";
    if (lasts == 3) {
        s += "    vec3 d = vec3(texelFetch(last0, at, 0)[ch], texelFetch(last1, at, 0)[ch], texelFetch(last2, at, 0)[ch]);\n";
    } else {
        // A single layer's value is spread over red, green and blue.
        s += "    vec3 d = vec3(texelFetch(last0, at, 0)[ch]);\n";
    }
    s += R"(    vec4 c = textureLod(source, (vec2(id) + 0.5) / vec2(size), 0.0);
    imageStore(dst, id, clamp(vec4(c.rgb + d, c.a), 0.0, 1.0));
}
)";
    return s;
}

// Maximum over five texels along one axis; running both directions covers a 5 x 5 neighbourhood.
std::string stats_shader(bool horizontal) {
    std::string s(kHead);
    s += "uniform highp sampler2D src;\n";
    s += "float luma(vec4 c) { return dot(c.rgb, vec3(0.299, 0.587, 0.114)); }\n";
    s += "void main() {\n    ivec2 id = ivec2(gl_GlobalInvocationID.xy);\n";
    s += "    if (any(greaterThanEqual(id, imageSize(dst)))) return;\n    float m = 0.0;\n";
    s += "    for (int i = -2; i <= 2; ++i) {\n";
    s += horizontal ? "        m = max(m, luma(load(src, id + ivec2(i, 0))));\n"
                    : "        m = max(m, load(src, id + ivec2(0, i)).r);\n";
    s += "    }\n    imageStore(dst, id, vec4(m, 0.0, 0.0, 1.0));\n}\n";
    return s;
}

// Brightness above the local maximum is subtracted equally from the three colours: luma 0.9 under
// a limit of 0.7 lowers each by 0.2. Darker pixels stay unchanged.
std::string clamp_shader() {
    std::string s(kHead);
    s += R"(uniform highp sampler2D src;
uniform highp sampler2D stats;
void main() {
    ivec2 id = ivec2(gl_GlobalInvocationID.xy);
    ivec2 size = imageSize(dst);
    if (any(greaterThanEqual(id, size))) return;
    vec4 c = texelFetch(src, id, 0);
    float l = dot(c.rgb, vec3(0.299, 0.587, 0.114));
    float top = textureLod(stats, (vec2(id) + 0.5) / vec2(size), 0.0).r;
    imageStore(dst, id, vec4(c.rgb - (l - min(l, top)), c.a));
}
)";
    return s;
}

} // namespace sablemere::render::anime4k
