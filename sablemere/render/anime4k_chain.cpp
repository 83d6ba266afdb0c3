#include "sablemere/render/anime4k_chain.hpp"

namespace sablemere::render {

std::string_view to_string(Anime4kStage stage) {
    switch (stage) {
    case Anime4kStage::ClampHighlights: return "clamp_highlights";
    case Anime4kStage::Restore: return "restore";
    case Anime4kStage::RestoreSoft: return "restore_soft";
    case Anime4kStage::Upscale: return "upscale";
    case Anime4kStage::UpscaleDenoise: return "upscale_denoise";
    }
    return "?";
}

std::vector<Anime4kStageRun> anime4k_stages(quillon::Anime4kPreset, quillon::Anime4kSize) { return {}; }

lumo::Result<std::unique_ptr<Anime4kChain>> Anime4kChain::build(lumo::gpu::Device&, quillon::Anime4kPreset,
                                                                 quillon::Anime4kSize, lumo::gpu::Texture,
                                                                 std::uint32_t, std::uint32_t) {
    return lumo::fail("the Anime4K networks are not built into this program");
}

Anime4kChain::~Anime4kChain() {
    for (lumo::gpu::Texture t : textures_) device_.destroy(t);
}

void Anime4kChain::record() {
    for (Dispatch& d : dispatches_) {
        if (!d.size.empty()) (void)device_.set_uniform(d.call.program, "size", d.size);
        device_.dispatch(d.call);
    }
}

} // namespace sablemere::render
