#include "quillon/scene/drawers.hpp"

#include "quillon/scene/scene.hpp"

// Drawers not written yet draw nothing; the frame entry already calls each in its place.
namespace quillon::scene {

void draw_results(const ResultsOptions&, const FrameInputs&, const Scene&, DrawBatch&) {}

} // namespace quillon::scene
