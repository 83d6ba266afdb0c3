// The renderer's operations whose work arrives with sound, tracks and the desktop. Until then
// nothing plays, nothing is drawn and nothing is attached, so each has nothing to do; the
// schedule that calls them is already the loop's.

#include "src/wall/wall_app.hpp"

namespace lumo::wall {

void WallApp::set_render_active() {}
void WallApp::occlusion_pause() {}
void WallApp::occlusion_resume() {}

} // namespace lumo::wall
