#pragma once
// Stand-in for the gameplay scene until it exists: the renderer's calls with the scene's
// signatures. It draws nothing, so a frame is the cleared, black one.

#include "quillon/draw/draw_batch.hpp"
#include "quillon/game/game_model.hpp"
#include "quillon/lib/texture_atlas.hpp"
#include "quillon/skin/skin.hpp"

#include <cstdint>

namespace lumo::wall::standin {

struct FrameInputs {
    const quillon::TextureAtlas& atlas;  // carries the five glyph tables
    const quillon::skin::Skin& skin;
};

class Scene {
public:
    static Scene create(const quillon::GameModel&, std::uint32_t, std::uint32_t) { return Scene{}; }
    void draw(const quillon::GameModel&, const FrameInputs&, const quillon::Snapshot&, quillon::DrawBatch&) {}

    bool break_lighten = false;
};

// No break lighten curve yet: the base alone.
inline float background_brightness(float base, bool, const quillon::GameModel&, double) { return base; }

} // namespace lumo::wall::standin
