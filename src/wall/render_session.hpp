#pragma once
// Everything the GPU needs to draw the loaded track, built at once and installed whole, so that
// it can be dropped and rebuilt while the music and the clock go on.

#include "platform/audio/sound.hpp"
#include "quillon/lib/texture_atlas.hpp"
#include "quillon/render/surface_renderer.hpp"
#include "quillon/scene/scene.hpp"
#include "sablemere/storyboard/layer.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace lumo::wall {

// One sample event of the storyboard, decoded.
struct StoryboardSound {
    float start_ms = 0;
    float volume = 100;  // percent
    audio::SoundData sound;
};

struct RenderSession {
    quillon::scene::Scene scene;
    std::unique_ptr<quillon::SurfaceRenderer> surface;
    // After the surface: its GPU objects live on the surface's device and go first.
    std::optional<sablemere::storyboard::StoryboardLayer> storyboard_layer;
    std::vector<StoryboardSound> storyboard_sounds;
    quillon::TextureAtlas atlas;  // without its pixels: the GPU has them
    std::pair<std::uint32_t, std::uint32_t> render_size;
};

} // namespace lumo::wall
