#pragma once
// Stand-ins for the storyboard and video layer and the file access it is given, until they
// exist: no storyboard is ever built, so the layer is never present.

#include "quillon/lib/texture_atlas.hpp"
#include "quillon/lib/upscale.hpp"
#include "quillon/render/surface_renderer.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace lumo::wall::standin {

// A file of the set by set-relative name ("/" separators), whole; none when missing or unreadable.
using TextureFileProvider = std::function<std::optional<std::vector<std::uint8_t>>(std::string_view name)>;
// A set-relative name as a script writes it to the real file's path; none when the set lacks it.
using StoryboardPathResolver = std::function<std::optional<std::filesystem::path>(std::string_view name)>;

class StoryboardLayer {
public:
    float background_dim = 0.0f;
    bool pass_state = true;
    bool video = true;
    float background_opacity = 0.3f;
    void draw(float, quillon::SurfaceRenderer&, const quillon::TextureAtlas&) {}
    // The video starts again from the clock's position.
    void reset_video() {}
    void set_upscale(const quillon::UpscaleMode&, std::pair<std::uint32_t, std::uint32_t>) {}
};

} // namespace lumo::wall::standin
