#pragma once
// The Anime4K chain's compute shaders, written by our code from the networks' structure: one
// per convolution pass (its numbers as constants), the depth-to-space onto twice the size, and
// the three passes of the highlight clamp. All write rgba16f at image unit 0.

#include "sablemere/render/anime4k_weights.hpp"

#include <string>

namespace sablemere::render::anime4k {

// Samplers `in0` … in the order of the pass's inputs; with `residual`, the sampler `source` too,
// whose colour the result is added to (alpha kept), clamped to 0..1.
std::string conv_shader(const Pass& pass, bool residual);
// Samplers `last0` … (`lasts` of them, one or three) at the network's size and `source`; writes
// twice the size: the source enlarged bilinearly plus the residual, clamped to 0..1, alpha kept.
std::string depth_to_space_shader(int lasts);
// Sampler `src`: the largest luma of five texels across (horizontal) or of five stats down.
std::string stats_shader(bool horizontal);
// Samplers `src` (the networks' output) and `stats` (the source's local luma maximum): lowers
// a pixel's colour by as much as its luma exceeds the maximum.
std::string clamp_shader();

} // namespace sablemere::render::anime4k
