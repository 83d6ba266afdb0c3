#pragma once
// A fixed test card for checking and timing the renderer: every shape mode, two overlapping
// slider bodies (one in each style), text and atlas sprites, laid out for any target size.

#include "platform/sys/error.hpp"
#include "quillon/draw/draw_batch.hpp"
#include "quillon/lib/texture_atlas.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace quillon {

// The atlas the card draws from: fonts and embedded images, no background or skin.
lumo::Result<TextureAtlas> build_test_card_atlas(std::uint32_t target_width, std::uint32_t target_height);

// Fills the batch (cleared first) with the card for a target of the given size; the last run
// is closed.
void draw_test_card(DrawBatch& batch, const TextureAtlas& atlas, std::uint32_t width, std::uint32_t height);

struct TestCardFrame {
    std::vector<std::uint8_t> pixels;  // the surface, RGBA, top row first
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    double frame_ms = 0;  // drawing and presenting a frame (not the first), until the GPU is done with it
    std::string adapter;
};

// Draws the card off screen into a target of target_width × target_height, letterboxed into a
// surface of surface_width × surface_height, and reads the surface back.
lumo::Result<TestCardFrame> render_test_card(std::uint32_t target_width, std::uint32_t target_height,
                                             std::uint32_t surface_width, std::uint32_t surface_height);

} // namespace quillon
