#include "quillon/scene/drawers.hpp"

#include "quillon/scene/scene.hpp"

namespace quillon::scene {

void draw_results(const ResultsOptions& options, const FrameInputs& inputs, const Scene& scene, DrawBatch& batch,
                  FrameCounts& counts) {
    const Placement& p = scene.placement;
    results::draw(options, inputs.atlas, {p.width, p.height, p.scale}, batch, counts.results);
}

} // namespace quillon::scene
