/*
 * Turns a draw batch into the lists a frame uploads and the order in which it is drawn.
 * build_frame_geometry writes a quad per body segment into the body lists, and one composite quad
 * per body in front of the batch's own vertices and indices. plan_frame separately cuts the
 * batch's segments at the body marks. The two meet in the renderer, which uses a step's body index
 * to find both the body's range and its composite quad, so bodies must keep their batch order
 * here.
 */
#include "quillon/render/frame_plan.hpp"

#include <algorithm>
#include <limits>

namespace quillon {

void build_frame_geometry(const DrawBatch& batch, FrameGeometry& out) {
    out.body_vertices.clear();
    out.body_indices.clear();
    out.body_ranges.clear();
    out.upload_vertices.clear();
    out.upload_indices.clear();

    // The box starts inside out, so the first segment's corners replace all four bounds.
    constexpr float kFar = std::numeric_limits<float>::max();
    for (const SliderBody& body : batch.bodies) {
        // 1.5 pixels beyond the radius for the anti-aliased rim.
        const float margin = body.radius + 1.5f;
        float min_x = kFar, min_y = kFar, max_x = -kFar, max_y = -kFar;
        FrameGeometry::Range range{static_cast<std::uint32_t>(out.body_indices.size()), 0};
        for (const PathSegment& s : body.path_segments) {
            const float x0 = std::min(s.start.x, s.end.x) - margin, y0 = std::min(s.start.y, s.end.y) - margin;
            const float x1 = std::max(s.start.x, s.end.x) + margin, y1 = std::max(s.start.y, s.end.y) + margin;
            // Taken before the four corners are added, as the base of this quad's indices: with v
            // = 4 they are 4, 5, 6 and 4, 6, 7.
            const auto v = static_cast<std::uint32_t>(out.body_vertices.size());
            const std::array<float, 2> start{s.start.x, s.start.y}, end{s.end.x, s.end.y};
            out.body_vertices.push_back({{x0, y0}, start, end, body.radius});
            out.body_vertices.push_back({{x1, y0}, start, end, body.radius});
            out.body_vertices.push_back({{x1, y1}, start, end, body.radius});
            out.body_vertices.push_back({{x0, y1}, start, end, body.radius});
            for (std::uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) out.body_indices.push_back(v + i);
            min_x = std::min(min_x, x0);
            min_y = std::min(min_y, y0);
            max_x = std::max(max_x, x1);
            max_y = std::max(max_y, y1);
        }
        // The end is exclusive. A first body of two segments gets 0 to 12 and the next one starts
        // at 12. A range is stored even for a body without segments, so that body_ranges[n] still
        // belongs to body n.
        range.end = static_cast<std::uint32_t>(out.body_indices.size());
        out.body_ranges.push_back(range);

        // The composite quad: uv carries the pixel position at which the field is read; the
        // legacy gradient's inner colour rides in local and uv.z.
        const bool legacy = body.legacy_gradient;
        const std::array<float, 2> local = legacy ? std::array<float, 2>{body.inner_colour.r, body.inner_colour.g}
                                                  : std::array<float, 2>{0, 0};
        const float z = legacy ? body.inner_colour.b : 0.0f;
        const std::array<float, 4> aux{0, body.radius, body.border_width, legacy ? 1.0f : 0.0f};
        const Colour& fill = body.body_colour;
        const Colour& border = body.border_colour;
        // Each body adds exactly four vertices and six indices here, whatever its segment count;
        // the renderer relies on this to find body n's quad at index 6n.
        const auto c = static_cast<std::uint32_t>(out.upload_vertices.size());
        for (const auto& [x, y] : {std::pair{min_x, min_y}, {max_x, min_y}, {max_x, max_y}, {min_x, max_y}}) {
            out.upload_vertices.push_back({{x, y},
                                           local,
                                           {fill.r, fill.g, fill.b, fill.a},
                                           {border.r, border.g, border.b, border.a},
                                           {x, y, z, 0},
                                           aux});
        }
        for (std::uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) out.upload_indices.push_back(c + i);
    }

    // Both offsets must be read before the batch's lists are appended. With two bodies they are 8
    // vertices and 12 indices, so the batch's index value 5 becomes 13 and its first index sits at
    // position 12.
    const auto composite_vertices = static_cast<std::uint32_t>(out.upload_vertices.size());
    out.composite_indices = static_cast<std::uint32_t>(out.upload_indices.size());
    out.upload_vertices.insert(out.upload_vertices.end(), batch.vertices.begin(), batch.vertices.end());
    out.upload_indices.reserve(out.upload_indices.size() + batch.indices.size());
    for (std::uint32_t i : batch.indices) out.upload_indices.push_back(i + composite_vertices);
}

// Walks segments and marks together with one cursor that only moves forward, so both lists must be
// in ascending index order. Marks left over after the last segment become body steps at the end.
std::vector<FrameStep> plan_frame(std::span<const DrawSegment> segments, std::span<const BodyMark> marks) {
    std::vector<FrameStep> steps;
    auto body_step = [&](const BodyMark& mark) { steps.push_back({mark.body_index, {}}); };
    // Consecutive scene draws share one step.
    auto scene_draw = [&](SceneDraw draw) {
        // A body as the last step closes the run of draws, so what follows it opens a new step and
        // is drawn over it.
        if (steps.empty() || steps.back().body) steps.push_back({std::nullopt, {}});
        steps.back().draws.push_back(draw);
    };
    std::size_t m = 0;
    for (const DrawSegment& run : segments) {
        // A mark exactly on the border of two runs is taken here, before the second one, so
        // neither run is split.
        const std::uint32_t f = run.first_index, end = run.first_index + run.index_count;
        while (m < marks.size() && marks[m].index_position <= f) body_step(marks[m++]);
        std::uint32_t cur = f;
        while (m < marks.size() && marks[m].index_position < end) {
            const std::uint32_t p = marks[m].index_position;
            // A run of indices 0 to 30 with a mark at 12 becomes a draw of 12, the body, then a
            // draw of 18 from index 12. A second mark at 12 finds p equal to cur and adds no empty
            // draw.
            if (p > cur) scene_draw({cur, run.additive, p - cur});
            body_step(marks[m++]);
            cur = p;
        }
        if (end > cur) scene_draw({cur, run.additive, end - cur});
    }
    while (m < marks.size()) body_step(marks[m++]);
    return steps;
}

} // namespace quillon
