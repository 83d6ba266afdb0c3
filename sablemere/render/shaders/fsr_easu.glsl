#version 310 es
// Edge-adaptive spatial upsampling (FSR 1.0 EASU): a 12-tap approximated Lanczos-2 whose window
// turns along the local edge, fed by four gathers per colour channel, clamped to the four nearest
// texels so that the negative lobes cannot ring.
precision highp float;
layout(local_size_x = 8, local_size_y = 8) in;

uniform highp sampler2D input_tex;
uniform vec4 resolution;  // input width, input height, output width, output height
layout(rgba8, binding = 0) writeonly uniform highp image2D rgbstorage;

// The low-precision reciprocal and reciprocal square root of the published algorithm, as bit
// tricks, so that the reference computes the very same numbers.
float rcp_lo(float a) { return uintBitsToFloat(0x7ef07ebbu - floatBitsToUint(a)); }
float rsq_lo(float a) { return uintBitsToFloat(0x5f347d74u - (floatBitsToUint(a) >> 1u)); }

// One bilinear corner of the direction and length analysis over the '+' of a (up), b c d, e (down).
void analyse(inout vec2 dir, inout float len, float w, float a, float b, float c, float d, float e) {
    float len_x = max(abs(d - c), abs(c - b));
    len_x = rcp_lo(len_x);
    float dir_x = d - b;
    dir.x += dir_x * w;
    len_x = clamp(abs(dir_x) * len_x, 0.0, 1.0);
    len += len_x * len_x * w;
    float len_y = max(abs(e - c), abs(c - a));
    len_y = rcp_lo(len_y);
    float dir_y = e - a;
    dir.y += dir_y * w;
    len_y = clamp(abs(dir_y) * len_y, 0.0, 1.0);
    len += len_y * len_y * w;
}

void tap(inout vec3 acc, inout float acc_w, vec2 off, vec2 dir, vec2 len2, float lob, float clp, vec3 c) {
    vec2 v = vec2(off.x * dir.x + off.y * dir.y, off.x * -dir.y + off.y * dir.x) * len2;
    float d2 = min(v.x * v.x + v.y * v.y, clp);
    float wb = 2.0 / 5.0 * d2 - 1.0;
    float wa = lob * d2 - 1.0;
    wb *= wb;
    wa *= wa;
    wb = 25.0 / 16.0 * wb - (25.0 / 16.0 - 1.0);
    float w = wb * wa;
    acc += c * w;
    acc_w += w;
}

void main() {
    ivec2 id = ivec2(gl_GlobalInvocationID.xy);
    vec2 in_size = resolution.xy;
    vec2 out_size = resolution.zw;
    if (float(id.x) >= out_size.x || float(id.y) >= out_size.y) return;

    // The output pixel's centre in input texel-centre coordinates; f is the texel at its floor.
    vec2 pp = (vec2(id) + 0.5) * in_size / out_size - 0.5;
    vec2 fp = floor(pp);
    pp -= fp;
    //    b c
    //  e f g h
    //  i j k l
    //    n o
    vec2 texel = 1.0 / in_size;
    vec2 p0 = (fp + vec2(1.0, -1.0)) * texel;
    vec2 p1 = (fp + vec2(0.0, 1.0)) * texel;
    vec2 p2 = (fp + vec2(2.0, 1.0)) * texel;
    vec2 p3 = (fp + vec2(1.0, 3.0)) * texel;
    vec4 bczz_r = textureGather(input_tex, p0, 0), bczz_g = textureGather(input_tex, p0, 1),
         bczz_b = textureGather(input_tex, p0, 2);
    vec4 ijfe_r = textureGather(input_tex, p1, 0), ijfe_g = textureGather(input_tex, p1, 1),
         ijfe_b = textureGather(input_tex, p1, 2);
    vec4 klhg_r = textureGather(input_tex, p2, 0), klhg_g = textureGather(input_tex, p2, 1),
         klhg_b = textureGather(input_tex, p2, 2);
    vec4 zzon_r = textureGather(input_tex, p3, 0), zzon_g = textureGather(input_tex, p3, 1),
         zzon_b = textureGather(input_tex, p3, 2);

    vec4 bczz_l = bczz_b * 0.5 + (bczz_r * 0.5 + bczz_g);
    vec4 ijfe_l = ijfe_b * 0.5 + (ijfe_r * 0.5 + ijfe_g);
    vec4 klhg_l = klhg_b * 0.5 + (klhg_r * 0.5 + klhg_g);
    vec4 zzon_l = zzon_b * 0.5 + (zzon_r * 0.5 + zzon_g);
    float b = bczz_l.x, c = bczz_l.y;
    float i = ijfe_l.x, j = ijfe_l.y, f = ijfe_l.z, e = ijfe_l.w;
    float k = klhg_l.x, l = klhg_l.y, h = klhg_l.z, g = klhg_l.w;
    float o = zzon_l.z, n = zzon_l.w;

    vec2 dir = vec2(0.0);
    float len = 0.0;
    analyse(dir, len, (1.0 - pp.x) * (1.0 - pp.y), b, e, f, g, j);
    analyse(dir, len, pp.x * (1.0 - pp.y), c, f, g, h, k);
    analyse(dir, len, (1.0 - pp.x) * pp.y, f, i, j, k, n);
    analyse(dir, len, pp.x * pp.y, g, j, k, l, o);

    vec2 dir2 = dir * dir;
    float dir_r = dir2.x + dir2.y;
    bool zero = dir_r < 1.0 / 32768.0;
    dir_r = zero ? 1.0 : rsq_lo(dir_r);
    dir.x = zero ? 1.0 : dir.x;
    dir *= dir_r;
    len = len * 0.5;
    len *= len;
    float stretch = (dir.x * dir.x + dir.y * dir.y) * rcp_lo(max(abs(dir.x), abs(dir.y)));
    vec2 len2 = vec2(1.0 + (stretch - 1.0) * len, 1.0 - 0.5 * len);
    float lob = 0.5 + ((1.0 / 4.0 - 0.04) - 0.5) * len;
    float clp = rcp_lo(lob);

    vec3 f3 = vec3(ijfe_r.z, ijfe_g.z, ijfe_b.z), g3 = vec3(klhg_r.w, klhg_g.w, klhg_b.w);
    vec3 j3 = vec3(ijfe_r.y, ijfe_g.y, ijfe_b.y), k3 = vec3(klhg_r.x, klhg_g.x, klhg_b.x);
    vec3 min4 = min(min(f3, g3), min(j3, k3));
    vec3 max4 = max(max(f3, g3), max(j3, k3));

    vec3 acc = vec3(0.0);
    float acc_w = 0.0;
    tap(acc, acc_w, vec2(0.0, -1.0) - pp, dir, len2, lob, clp, vec3(bczz_r.x, bczz_g.x, bczz_b.x));
    tap(acc, acc_w, vec2(1.0, -1.0) - pp, dir, len2, lob, clp, vec3(bczz_r.y, bczz_g.y, bczz_b.y));
    tap(acc, acc_w, vec2(-1.0, 1.0) - pp, dir, len2, lob, clp, vec3(ijfe_r.x, ijfe_g.x, ijfe_b.x));
    tap(acc, acc_w, vec2(0.0, 1.0) - pp, dir, len2, lob, clp, j3);
    tap(acc, acc_w, vec2(0.0, 0.0) - pp, dir, len2, lob, clp, f3);
    tap(acc, acc_w, vec2(-1.0, 0.0) - pp, dir, len2, lob, clp, vec3(ijfe_r.w, ijfe_g.w, ijfe_b.w));
    tap(acc, acc_w, vec2(1.0, 1.0) - pp, dir, len2, lob, clp, k3);
    tap(acc, acc_w, vec2(2.0, 1.0) - pp, dir, len2, lob, clp, vec3(klhg_r.y, klhg_g.y, klhg_b.y));
    tap(acc, acc_w, vec2(2.0, 0.0) - pp, dir, len2, lob, clp, vec3(klhg_r.z, klhg_g.z, klhg_b.z));
    tap(acc, acc_w, vec2(1.0, 0.0) - pp, dir, len2, lob, clp, g3);
    tap(acc, acc_w, vec2(1.0, 2.0) - pp, dir, len2, lob, clp, vec3(zzon_r.z, zzon_g.z, zzon_b.z));
    tap(acc, acc_w, vec2(0.0, 2.0) - pp, dir, len2, lob, clp, vec3(zzon_r.w, zzon_g.w, zzon_b.w));

    vec3 colour = min(max4, max(min4, acc * (1.0 / acc_w)));
    imageStore(rgbstorage, id, vec4(colour, 1.0));
}
