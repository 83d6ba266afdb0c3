#pragma once
// The Anime4K chain of one preset and network size at ×2, bound to one source texture: its
// stages' dispatches, its feature textures and its output of twice the source's size.

#include "platform/gpu/device.hpp"
#include "platform/sys/error.hpp"
#include "quillon/lib/upscale.hpp"

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace sablemere::render {

enum class Anime4kStage : std::uint8_t { ClampHighlights, Restore, RestoreSoft, Upscale, UpscaleDenoise };
std::string_view to_string(Anime4kStage stage);  // "clamp_highlights", "restore", ...

// One stage of a chain: the network size the preset asked for and the one that runs (a size
// that is not shipped runs a neighbour); equal for the clamp, which has no network.
struct Anime4kStageRun {
    Anime4kStage stage;
    quillon::Anime4kSize asked;
    quillon::Anime4kSize run;
};

// The stages a preset runs at a size, in order, with the substitution applied.
std::vector<Anime4kStageRun> anime4k_stages(quillon::Anime4kPreset preset, quillon::Anime4kSize size);

namespace anime4k {
struct Weights;
}
// The numbers of a stage's network at a shipped size; none for the clamp or a size not shipped.
const anime4k::Weights* anime4k_weights(Anime4kStage stage, quillon::Anime4kSize size);

class Anime4kChain {
public:
    static lumo::Result<std::unique_ptr<Anime4kChain>> build(lumo::gpu::Device& device,
                                                              quillon::Anime4kPreset preset,
                                                              quillon::Anime4kSize size, lumo::gpu::Texture source,
                                                              std::uint32_t source_width,
                                                              std::uint32_t source_height);
    ~Anime4kChain();
    Anime4kChain(const Anime4kChain&) = delete;
    Anime4kChain& operator=(const Anime4kChain&) = delete;

    bool built_for(lumo::gpu::Texture source, std::uint32_t width, std::uint32_t height) const {
        return source == source_ && width == source_width_ && height == source_height_;
    }
    // Runs every stage's dispatches, from the source to the output.
    void record();

    lumo::gpu::Texture output() const { return output_; }
    std::uint32_t output_width() const { return source_width_ * 2; }
    std::uint32_t output_height() const { return source_height_ * 2; }
    const std::vector<Anime4kStageRun>& stages() const { return stages_; }

private:
    explicit Anime4kChain(lumo::gpu::Device& device) : device_(device) {}

    lumo::gpu::Device& device_;
    lumo::gpu::Texture source_;
    std::uint32_t source_width_ = 0;
    std::uint32_t source_height_ = 0;
    std::vector<Anime4kStageRun> stages_;
    std::vector<lumo::gpu::DispatchCall> dispatches_;
    std::vector<lumo::gpu::Texture> textures_;  // owned: features, stage outputs, the output
    lumo::gpu::Texture output_;
};

} // namespace sablemere::render
