#pragma once
// The CPU half of drawing a frame: the slider bodies' geometry and the order of the frame's
// passes, so that each body lands exactly where the scene put it in its draw order.

#include "quillon/draw/draw_batch.hpp"
#include "quillon/render/body_vertex.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace quillon {

// What one frame uploads. Reused from frame to frame so that its lists keep their capacity.
struct FrameGeometry {
    struct Range {
        std::uint32_t first = 0;
        std::uint32_t end = 0;
    };
    std::vector<BodyVertex> body_vertices;   // four per body segment
    std::vector<std::uint32_t> body_indices;  // six per body segment
    std::vector<Range> body_ranges;          // per body, in body_indices
    // The bodies' composite quads (body n: vertices 4n.., indices 6n..), then the batch's own
    // vertices and indices, the latter moved past the composite vertices.
    std::vector<SceneVertex> upload_vertices;
    std::vector<std::uint32_t> upload_indices;
    // Where the batch's index 0 sits in upload_indices: 6 × the number of bodies.
    std::uint32_t composite_indices = 0;
};

void build_frame_geometry(const DrawBatch& batch, FrameGeometry& out);

struct SceneDraw {
    std::uint32_t first = 0;  // in the batch's own index list
    bool additive = false;
    std::uint32_t count = 0;
    friend bool operator==(const SceneDraw&, const SceneDraw&) = default;
};

// One step of the frame: a slider body, or a run of scene draws between bodies.
struct FrameStep {
    std::optional<std::uint64_t> body;
    std::vector<SceneDraw> draws;
    friend bool operator==(const FrameStep&, const FrameStep&) = default;
};

std::vector<FrameStep> plan_frame(std::span<const DrawSegment> segments, std::span<const BodyMark> marks);

} // namespace quillon
