// Renderer::render: one finished batch into the target, slider bodies drawn in their place.

#include "quillon/render/frame_plan.hpp"
#include "quillon/render/renderer.hpp"

#include <fmt/format.h>

namespace quillon {

namespace gpu = lumo::gpu;

// Builds and uploads all geometry before the first pass, then draws from those buffers without
// writing to them again. A frame without bodies takes one pass; otherwise the passes follow
// plan_frame's steps.
void Renderer::render(const DrawBatch& batch, std::array<double, 4> clear) {
    FrameGeometry& frame = *frame_;
    build_frame_geometry(batch, frame);

    // The sizes come first because ensure_size may put a new buffer in the slot, and the writes
    // and draws below must use that one.
    ensure_size(body_vbo_, frame.body_vertices.size() * sizeof(BodyVertex));
    ensure_size(body_ibo_, frame.body_indices.size() * sizeof(std::uint32_t));
    ensure_size(vbo_, frame.upload_vertices.size() * sizeof(SceneVertex));
    ensure_size(ibo_, frame.upload_indices.size() * sizeof(std::uint32_t));
    device_.write_buffer(body_vbo_.buffer, gpu::bytes_of(frame.body_vertices));
    device_.write_buffer(body_ibo_.buffer, gpu::bytes_of(frame.body_indices));
    device_.write_buffer(vbo_.buffer, gpu::bytes_of(frame.upload_vertices));
    device_.write_buffer(ibo_.buffer, gpu::bytes_of(frame.upload_indices));

    const bool multisample = samples_ == 4;
    // With four samples the passes draw into msaa_, and target_ gets the picture only through a
    // resolve.
    const gpu::Target colour{multisample ? msaa_ : target_};
    const gpu::Rgba clear_colour{static_cast<float>(clear[0]), static_cast<float>(clear[1]),
                                 static_cast<float>(clear[2]), static_cast<float>(clear[3])};
    // Draw positions count from the batch's own first index, so they are moved past the composite
    // quads: with two bodies c is 12 and first 30 becomes 42.
    const std::uint32_t c = frame.composite_indices;
    const gpu::TextureBinding atlas{atlas_, gpu::Filter::Linear};
    auto scene_draw = [&](bool additive, std::uint32_t first, std::uint32_t count) {
        device_.draw({programs_.scene, kSceneBlend[additive ? 1 : 0], vbo_.buffer, ibo_.buffer, atlas, c + first,
                      count});
    };

    if (batch.bodies.empty()) {
        // One pass, the multisample resolve folded into it.
        device_.begin_pass({"scene pass", colour, clear_colour, multisample ? std::optional(target_) : std::nullopt});
        for (const DrawSegment& run : batch.segments) scene_draw(run.additive, run.first_index, run.index_count);
        device_.end_pass();
        return;
    }

    // The clear has a pass of its own because the first step may be a body, whose prepass draws to
    // another target. The later colour passes give no clear colour, so they add to what is already
    // there.
    device_.begin_pass({"clear pass", colour, clear_colour, std::nullopt});
    device_.end_pass();
    for (const FrameStep& step : plan_frame(batch.segments, batch.body_marks)) {
        if (!step.body) {
            device_.begin_pass({"scene segment", colour, std::nullopt, std::nullopt});
            for (const SceneDraw& d : step.draws) scene_draw(d.additive, d.first, d.count);
            device_.end_pass();
            continue;
        }
        const std::uint64_t n = *step.body;
        // A mark for a body that the batch lacks is reported and skipped; the remaining steps are
        // still drawn.
        if (n >= frame.body_ranges.size()) {
            on_uncaught_error(fmt::format("body mark names body {} of {}", n, frame.body_ranges.size()));
            continue;
        }
        const FrameGeometry::Range range = frame.body_ranges[n];
        // The field starts far from everything; each segment quad lowers it to its distance.
        device_.begin_pass({"body prepass", {distance_field_}, gpu::Rgba{256, 256, 256, 256}, std::nullopt});
        // The field is shared by all bodies, so it is cleared and refilled for each one just
        // before its composite reads it. The Min blend joins overlapping segments into one shape.
        device_.draw({programs_.body_prepass, kBodyPrepassBlend, body_vbo_.buffer, body_ibo_.buffer, std::nullopt,
                      range.first, range.end - range.first});
        device_.end_pass();
        device_.begin_pass({"body composite", colour, std::nullopt, std::nullopt});
        // No c in this offset: the composite quads lie at the front of the index buffer, so body 2
        // starts at index 12.
        device_.draw({programs_.body_main, kBodyMainBlend, vbo_.buffer, ibo_.buffer,
                      gpu::TextureBinding{distance_field_, gpu::Filter::Nearest}, static_cast<std::uint32_t>(6 * n),
                      6});
        device_.end_pass();
    }
    // Resolved once, after the last step, since every step draws into the multisampled texture.
    if (multisample) {
        device_.begin_pass({"resolve pass", colour, std::nullopt, target_});
        device_.end_pass();
    }
}

} // namespace quillon
