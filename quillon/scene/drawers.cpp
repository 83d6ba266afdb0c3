/*
 * Passes the results options on with the target's size and scale, then adds the returned graph and
 * heatmap counts to the frame's totals; `counts.results` is handed over directly.
 */
#include "quillon/scene/drawers.hpp"

#include "quillon/scene/scene.hpp"

namespace quillon::scene {

void draw_results(const ResultsOptions& options, const FrameInputs& inputs, const Scene& scene, DrawBatch& batch,
                  FrameCounts& counts) {
    const Placement& p = scene.placement;
    const results::ColumnCounts column =
        results::draw(options, inputs.atlas, {p.width, p.height, p.scale}, batch, counts.results);
    counts.graph_panels += column.graph_panels;
    counts.heatmap_cells += column.heatmap_cells;
}

} // namespace quillon::scene
