/*
 * Draws one fixed scene off screen and hands back its pixels together with a timing. The atlas is
 * built first, then a batch is filled once and presented twice through a SurfaceRenderer on an
 * off-screen surface. Positions are written in design coordinates and mapped to the target by one
 * scale and one offset, so the layout keeps its proportions at any size. Shapes are appended in
 * drawing order, with the background first and the bodies tied to their place by marks.
 */
#include "quillon/render/test_card.hpp"

#include "platform/gpu/offscreen_surface.hpp"
#include "quillon/lib/build_atlas.hpp"
#include "quillon/render/surface_renderer.hpp"

#include <chrono>
#include <cmath>

namespace quillon {

namespace {

constexpr Colour kWhite{1, 1, 1, 1};
constexpr Colour kWarm{1.0f, 0.55f, 0.2f, 1};
constexpr Colour kCool{0.25f, 0.6f, 1.0f, 1};
// The only one of the four below full alpha, so shapes in this colour let the background through.
constexpr Colour kPink{1.0f, 0.4f, 0.7f, 0.9f};

// A shape mode no primitive writes (the ring glow), as one additive quad of the batch's format.
void ring_glow(DrawBatch& batch, Point centre, float peak, float width, Colour colour) {
    batch.glow(centre, 0.01f, colour);  // switches to an additive run
    // The glow fades to 0 at peak + width; the 1.5 is a margin in pixels around that. A peak of 36
    // and a width of 14 give a quad reaching 51.5 from the centre.
    const float q = peak + width + 1.5f;
    // Taken before the vertices are added: the indices below count from the start of the whole
    // batch, not of this quad.
    const auto n = static_cast<std::uint32_t>(batch.vertices.size());
    const Point corners[4] = {{-q, -q}, {q, -q}, {q, q}, {-q, q}};
    for (Point c : corners) {
        // The second pair is the corner's offset from the centre in pixels, from which the shader
        // gets its distance. The last four select mode 9 with its peak radius and width; color2
        // and uv are not read in that mode.
        batch.vertices.push_back({{centre.x + c.x, centre.y + c.y},
                                  {c.x, c.y},
                                  {colour.r, colour.g, colour.b, colour.a},
                                  {0, 0, 0, 0},
                                  {0, 0, 0, 0},
                                  {9, peak, width, 0}});
    }
    for (std::uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) batch.indices.push_back(n + i);
    // The indices were pushed directly, so the open run's count has to be raised by hand. The body
    // marks below are computed from it and would point 6 indices too early otherwise.
    batch.open_indices += 6;
}

// Approximates an arc by 24 straight segments. Angles are in radians, and since y grows downwards
// a rising angle turns clockwise on the screen.
SliderBody arc_body(Point centre, float radius_px, float from, float to, float body_radius, bool legacy) {
    SliderBody body;
    constexpr int steps = 24;
    Point last{centre.x + radius_px * std::cos(from), centre.y + radius_px * std::sin(from)};
    for (int i = 1; i <= steps; ++i) {
        // Computed from i each time instead of adding a step, so rounding errors do not build up
        // along the arc.
        const float a = from + (to - from) * static_cast<float>(i) / steps;
        const Point next{centre.x + radius_px * std::cos(a), centre.y + radius_px * std::sin(a)};
        // Each segment starts exactly where the last one ended, which leaves no gaps in the body.
        body.path_segments.push_back({last, next});
        last = next;
    }
    body.radius = body_radius;
    // A body radius of 34 gives a border of 4.08.
    body.border_width = body_radius * 0.12f;
    body.legacy_gradient = legacy;
    body.body_colour = legacy ? Colour{0.1f, 0.15f, 0.35f, 0.9f} : Colour{0.15f, 0.1f, 0.2f, 0.85f};
    body.border_colour = kWhite;
    body.inner_colour = {0.5f, 0.6f, 0.9f, 1};
    return body;
}

} // namespace

lumo::Result<TextureAtlas> build_test_card_atlas(std::uint32_t target_width, std::uint32_t target_height) {
    // The atlas may not exceed the largest texture the device takes, so the limit is asked for
    // first, and a failure there ends the build.
    auto side = max_texture_size();
    if (!side) return std::unexpected(side.error());
    NoSkinTextures no_skin;
    return build_atlas(std::nullopt, true, static_cast<float>(target_width) / static_cast<float>(target_height),
                       std::nullopt, no_skin, *side, std::nullopt);
}

void draw_test_card(DrawBatch& batch, const TextureAtlas& atlas, std::uint32_t width, std::uint32_t height) {
    batch.clear();
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    // Laid out on a 1280 × 720 design, scaled to fit.
    const float s = std::min(w / 1280.0f, h / 720.0f);
    // Splits the space left over evenly. A 1600 × 720 target has s = 1 and origin (160, 0).
    const Point origin{(w - 1280.0f * s) / 2, (h - 720.0f * s) / 2};
    // Maps positions only. Radii, widths and text sizes do not pass through it and have to be
    // multiplied by s where they are used.
    auto at = [&](float x, float y) { return Point{origin.x + x * s, origin.y + y * s}; };

    // Given in target pixels, not through at(), so it also covers the margins outside the scaled
    // design.
    batch.rounded_rect({w / 2, h / 2}, {w, h}, 0, {0.12f, 0.12f, 0.2f, 1}, {0.05f, 0.05f, 0.08f, 1}, false);

    // Top row: one of each shape primitive.
    const float y1 = 110;
    batch.ring(at(80, y1), 44 * s, 8 * s, kWarm, kCool, false);
    batch.disc(at(200, y1), 40 * s, kCool, kWarm, false);
    batch.glow(at(320, y1), 60 * s, kPink);
    ring_glow(batch, at(440, y1), 36 * s, 14 * s, kCool);
    batch.edge_glow(at(560, y1), 20 * s, 24 * s, kWarm);
    batch.line(at(640, y1 - 30), at(720, y1 + 30), 10 * s, kWarm, kCool, false);
    batch.quad({at(760, y1 - 40), at(840, y1 - 40), at(840, y1 + 40), at(760, y1 + 40)}, {kWarm, kCool, kPink, kWhite},
               false);
    batch.arc(at(940, y1), 36 * s, 10 * s, -90, 180, kPink, false);
    batch.cap_disc(at(1060, y1), 40 * s, 8 * s, kCool, kWhite, false);
    batch.rounded_rect(at(1180, y1), {90 * s, 70 * s}, 16 * s, kWarm, kPink, false);

    // Middle row: a polygon, a bordered polyline and the two overlapping slider bodies.
    const float y2 = 330;
    const Point hexagon[6] = {at(140, y2 - 60), at(192, y2 - 30), at(192, y2 + 30),
                              at(140, y2 + 60), at(88, y2 + 30),  at(88, y2 - 30)};
    batch.polygon(hexagon, kCool, false);
    const Point zigzag[5] = {at(260, y2 + 40), at(320, y2 - 40), at(380, y2 + 40), at(440, y2 - 40), at(500, y2 + 40)};
    batch.polyline(zigzag, 14 * s, 0.25f, kWarm, kWhite, 1.0f);
    // From 3.3 to 6.1 the sine is negative, so this body arches above its centre; the next one,
    // from 0.2 to 3.0, hangs below its own. Their ends meet between the two centres, which
    // produces the overlap.
    batch.bodies.push_back(arc_body(at(760, y2 + 20), 110 * s, 3.3f, 6.1f, 34 * s, false));
    // A mark holds the number of indices written so far, closed and open runs together, and the
    // body's position in batch.bodies. It places the body after the shapes already added and
    // before those still to come.
    batch.body_marks.push_back({batch.closed_indices + batch.open_indices, 0});
    batch.bodies.push_back(arc_body(at(900, y2 - 20), 110 * s, 0.2f, 3.0f, 34 * s, true));
    // Nothing was drawn since the first mark, so both carry the same index count and differ only
    // in the body they name.
    batch.body_marks.push_back({batch.closed_indices + batch.open_indices, 1});
    batch.disc(at(1120, y2), 30 * s, kPink, kPink, false);  // drawn over both bodies' row

    // Bottom row: atlas sprites (straight and premultiplied) and text.
    const float y3 = 580;
    const AtlasKey approach = AtlasKey::of(AtlasKeyKind::ApproachCircle);
    batch.sprite(atlas, approach, at(120, y3), {150 * s, 150 * s}, 0, kWhite, false, 0, 0, 0, 1, 1);
    batch.sprite(atlas, approach, at(280, y3), {150 * s, 150 * s}, 30, kCool, true, 12, 0, 0, 1, 1);
    batch.sprite(atlas, AtlasKey::of(AtlasKeyKind::ModIconBg), at(430, y3), {135 * s, 100 * s}, 0, kWhite, false, 0, 0,
                 0, 1, 1);
    batch.text(atlas, atlas.font(FontFace::Exo2SemiBold), "Lumo render test 0123", at(860, y3 - 30), 56 * s, kWhite,
               0, false);
    batch.text(atlas, atlas.font(FontFace::Exo2Light), "every shape, both bodies", at(860, y3 + 40), 32 * s, kCool, 0,
               false);
    // Closes the run that the last text left open; it has to follow the last shape.
    batch.end_segment();
}

lumo::Result<TestCardFrame> render_test_card(std::uint32_t target_width, std::uint32_t target_height,
                                             std::uint32_t surface_width, std::uint32_t surface_height) {
    auto atlas = build_test_card_atlas(target_width, target_height);
    if (!atlas) return std::unexpected(atlas.error());
    auto surface = lumo::gpu::OffscreenSurface::create();
    if (!surface) return lumo::fail("create surface: " + surface.error().message());
    // The surface is moved into the renderer below, so a plain pointer is kept for finish and
    // read_pixels. It stays valid as long as the renderer lives, which is to the end of this
    // function.
    lumo::gpu::OffscreenSurface* offscreen = surface->get();
    auto renderer = SurfaceRenderer::create(target_width, target_height, *atlas, std::move(*surface));
    if (!renderer) return std::unexpected(renderer.error());
    (*renderer)->resize(surface_width, surface_height);

    DrawBatch batch;
    draw_test_card(batch, *atlas, target_width, target_height);
    // The first frame also compiles the driver's shader variants; the second one is timed.
    if (!(*renderer)->present(batch, {0, 0, 0, 1})) return lumo::fail("the frame was not presented");
    // Waits for the first frame to complete, so none of its work falls into the timed span.
    offscreen->finish();
    const auto start = std::chrono::steady_clock::now();
    if (!(*renderer)->present(batch, {0, 0, 0, 1})) return lumo::fail("the frame was not presented");
    // Inside the timed span on purpose: without the wait the figure would cover little more than
    // handing over the commands.
    offscreen->finish();
    const auto end = std::chrono::steady_clock::now();

    // Read after the clock has stopped, so the copy back is not part of frame_ms.
    auto pixels = offscreen->read_pixels();
    if (!pixels) return std::unexpected(pixels.error());
    TestCardFrame frame;
    frame.pixels = std::move(*pixels);
    // The size of the surface, not of the target: the pixels include the letterbox bars.
    frame.width = surface_width;
    frame.height = surface_height;
    frame.frame_ms = std::chrono::duration<double, std::milli>(end - start).count();
    frame.adapter = offscreen->device().adapter_name();
    return frame;
}

} // namespace quillon
