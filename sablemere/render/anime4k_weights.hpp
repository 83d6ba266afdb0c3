#pragma once
// The Anime4K networks' numbers, extracted at build time from the anime4k-webgpu package (MIT)
// by tools/anime4k/extract_weights.js. Each network is a list of passes over 4-channel feature
// textures, in an order that computes every input before its use.
//
// A pass at one output pixel p: result = bias + Σ terms  w × x, where w is the term's 4 × 4 block
// (column-major: four columns of four, one column per input channel) and x the term's input group
// read at p + (dx, dy), its coordinates clamped to the image. A group reads one of the pass's
// inputs (by index into `inputs`; "MAIN" is the network's source) either as it is
// (activation 0) or through one half of a CReLU: max(x, 0) (activation 1) or max(−x, 0) (−1).
//
// Restore networks end in a pass named "output" whose result is added to the source's colour.
// Upscale networks end in passes named "conv2d_last_tf…" (one, or three for red, green and
// blue) whose four channels are the 2 × 2 sub-pixels (row by row) of a residual at twice the
// size, added to the bilinearly enlarged source.

#include "quillon/lib/upscale.hpp"

#include <cstdint>
#include <span>
#include <string_view>

namespace sablemere::render::anime4k {

enum class Network : std::uint8_t { Restore, RestoreSoft, Upscale, UpscaleDenoise };

struct Group {
    std::int8_t input;
    std::int8_t activation;
};
struct Term {
    std::uint8_t group;
    std::int8_t dx;
    std::int8_t dy;
    float w[16];
};
struct Pass {
    std::string_view output;
    std::span<const std::string_view> inputs;
    std::span<const Group> groups;
    std::span<const Term> terms;
    float bias[4];
};
struct Weights {
    Network network;
    quillon::Anime4kSize size;
    std::string_view name;  // as the package's layer labels name it
    std::span<const Pass> passes;
};

// Every shipped network: Restore M, Vl, Ul; Restore Soft M, Vl; Upscale M, Vl, Ul;
// Upscale-Denoise Vl.
std::span<const Weights> networks();

} // namespace sablemere::render::anime4k
