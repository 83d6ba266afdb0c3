#pragma once
// The arithmetic of the scene and blit programs on the CPU, written to match the GLSL line for
// line: the reference that images read back from the GPU are checked against, and a readable
// statement of what each shape mode draws.

#include <array>

namespace quillon::shade {

struct Vec2 {
    float x = 0, y = 0;
};
struct Vec4 {
    float x = 0, y = 0, z = 0, w = 0;  // r, g, b, a for colours
};

// The interpolated inputs of one fragment of vs_main.
struct Varyings {
    Vec2 local;
    Vec4 color;
    Vec4 color2;
    Vec4 uv;
    Vec4 aux;
};

float aa(float s);
float dist_to_seg(Vec2 p, Vec2 a, Vec2 b);

// fs_main: the premultiplied colour of one fragment; `texel` is the atlas sample at uv.xy
// (read by the texture modes only).
Vec4 fs_main(const Varyings& in, Vec4 texel);
// fs_body_pre at pixel centre `p`.
float fs_body_pre(Vec2 p, Vec2 start, Vec2 end, float radius);
// fs_body_main given the distance-field sample at the fragment.
Vec4 fs_body_main(const Varyings& in, float field);

// The blit's clip position and uv for vertex `index` (0..5); `bottom_up` as the program's.
struct BlitVertex {
    Vec2 clip;
    Vec2 uv;
};
BlitVertex blit_vertex(int index, float src_aspect, float dst_aspect, bool bottom_up);

} // namespace quillon::shade
