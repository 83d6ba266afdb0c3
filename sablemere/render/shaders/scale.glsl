#version 310 es
// The bilinear fit of an image onto an exact destination size, alpha included.
precision highp float;
layout(local_size_x = 8, local_size_y = 8) in;

uniform highp sampler2D src_tex;
uniform vec4 params;  // source width, source height, destination width, destination height
layout(rgba8, binding = 0) writeonly uniform highp image2D dst_tex;

void main() {
    ivec2 id = ivec2(gl_GlobalInvocationID.xy);
    vec2 dst_size = params.zw;
    if (float(id.x) >= dst_size.x || float(id.y) >= dst_size.y) return;
    vec2 uv = (vec2(id) + 0.5) / dst_size;
    imageStore(dst_tex, id, textureLod(src_tex, uv, 0.0));
}
