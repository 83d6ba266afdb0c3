#include "quillon/render/blit_shader.hpp"

namespace quillon {

// `params` is (src_aspect, dst_aspect). `bottom_up` is 1 for a surface that stores its bottom row
// first (a window): the copy onto it is where the image is flipped, once.
const std::string_view blit_vs_main = R"(#version 320 es
precision highp float;
uniform vec2 params;
uniform float bottom_up;
out vec2 v_uv;

const vec2 corners[6] = vec2[6](vec2(-1.0, -1.0), vec2(1.0, -1.0), vec2(1.0, 1.0),
                                vec2(-1.0, -1.0), vec2(1.0, 1.0), vec2(-1.0, 1.0));

void main() {
    vec2 p = corners[gl_VertexID];
    vec2 q = p;
    if (params.x > params.y) {
        q.y = p.y * params.y / params.x;
    } else {
        q.x = p.x * params.x / params.y;
    }
    gl_Position = vec4(q, 0.0, 1.0);
    float v = bottom_up > 0.5 ? 0.5 - p.y * 0.5 : 0.5 + p.y * 0.5;
    v_uv = vec2(p.x * 0.5 + 0.5, v);
}
)";

const std::string_view blit_fs_main = R"(#version 320 es
precision highp float;
uniform highp sampler2D tex;
in vec2 v_uv;
out vec4 frag;

void main() { frag = textureLod(tex, v_uv, 0.0); }
)";

} // namespace quillon
