#include "quillon/scene/drawers.hpp"

#include "quillon/scene/scene.hpp"

// Drawers not written yet draw nothing; the frame entry already calls each in its place.
namespace quillon::scene {

void update_cursor_input(FrameContext&, Point, bool) {}
void draw_spinners(FrameContext&) {}
void draw_follow_points(FrameContext&) {}
void draw_hit_particles(FrameContext&) {}
void draw_judgements(FrameContext&) {}
void draw_cursor(FrameContext&) {}
void draw_results(const ResultsOptions&, const FrameInputs&, const Scene&, DrawBatch&) {}

} // namespace quillon::scene
