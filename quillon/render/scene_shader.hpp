#pragma once
// The GLSL ES sources of the scene program: every primitive of a draw batch (vs_main with
// fs_main, the shape chosen per vertex by its mode), and the two steps of a slider body (the
// distance prepass vs_body_pre / fs_body_pre and the composite fs_body_main over vs_main).

#include "platform/gpu/device.hpp"

#include <string_view>

namespace quillon {

extern const std::string_view scene_vs_main;
extern const std::string_view scene_fs_main;
extern const std::string_view scene_vs_body_pre;
extern const std::string_view scene_fs_body_pre;
extern const std::string_view scene_fs_body_main;

// The vertex layouts the programs read: 80-byte scene vertices (pos, local, color, color2, uv,
// aux) and 28-byte body vertices (pos, start, end, radius).
lumo::gpu::VertexLayout scene_vertex_layout();
lumo::gpu::VertexLayout body_vertex_layout();

} // namespace quillon
