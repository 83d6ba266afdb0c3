#version 310 es
// Robust contrast-adaptive sharpening (FSR 1.0 RCAS): a negative lobe on the four direct
// neighbours, as strong as the ring's minimum and maximum allow without clipping, weakened where
// the centre looks like noise.
precision highp float;
layout(local_size_x = 8, local_size_y = 8) in;

uniform highp sampler2D input_tex;
layout(rgba8, binding = 0) writeonly uniform highp image2D rgbstorage;

const float lobe_limit = 0.25 - 1.0 / 16.0;
const float sharpness = 0.15;

float rcp_med(float a) {
    float b = uintBitsToFloat(0x7ef19fffu - floatBitsToUint(a));
    return b * (-b * a + 2.0);
}
float max3(float a, float b, float c) { return max(a, max(b, c)); }
float min3(float a, float b, float c) { return min(a, min(b, c)); }

// The limits of one channel; the guards keep an all-black or all-white ring from dividing by zero.
float channel_lobe(float mn, float mx) {
    float hit_min = mn / (4.0 * max(mx, 1.0 / 65536.0));
    float hit_max = (1.0 - mx) / min(4.0 * mn - 4.0, -1.0 / 65536.0);
    return max(-hit_min, hit_max);
}

void main() {
    ivec2 id = ivec2(gl_GlobalInvocationID.xy);
    ivec2 size = textureSize(input_tex, 0);
    if (id.x >= size.x || id.y >= size.y) return;
    ivec2 last = size - 1;
    //    b
    //  d e f
    //    h
    vec3 b = texelFetch(input_tex, clamp(id + ivec2(0, -1), ivec2(0), last), 0).rgb;
    vec3 d = texelFetch(input_tex, clamp(id + ivec2(-1, 0), ivec2(0), last), 0).rgb;
    vec3 e = texelFetch(input_tex, id, 0).rgb;
    vec3 f = texelFetch(input_tex, clamp(id + ivec2(1, 0), ivec2(0), last), 0).rgb;
    vec3 h = texelFetch(input_tex, clamp(id + ivec2(0, 1), ivec2(0), last), 0).rgb;

    float bl = b.b * 0.5 + (b.r * 0.5 + b.g);
    float dl = d.b * 0.5 + (d.r * 0.5 + d.g);
    float el = e.b * 0.5 + (e.r * 0.5 + e.g);
    float fl = f.b * 0.5 + (f.r * 0.5 + f.g);
    float hl = h.b * 0.5 + (h.r * 0.5 + h.g);
    float nz = 0.25 * bl + 0.25 * dl + 0.25 * fl + 0.25 * hl - el;
    float range = max3(max3(bl, dl, el), fl, hl) - min3(min3(bl, dl, el), fl, hl);
    nz = clamp(abs(nz) * rcp_med(range), 0.0, 1.0);
    nz = -0.5 * nz + 1.0;

    vec3 mn4 = min(min(b, d), min(f, h));
    vec3 mx4 = max(max(b, d), max(f, h));
    float lobe = max3(channel_lobe(mn4.r, mx4.r), channel_lobe(mn4.g, mx4.g), channel_lobe(mn4.b, mx4.b));
    lobe = max(-lobe_limit, min(lobe, 0.0)) * sharpness;
    lobe *= nz;
    float rcp_l = rcp_med(4.0 * lobe + 1.0);
    vec3 colour = (lobe * b + lobe * d + lobe * h + lobe * f + e) * rcp_l;
    imageStore(rgbstorage, id, vec4(colour, 1.0));
}
