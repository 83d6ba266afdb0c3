/*
 * Turns 2D shapes into vertices and indices, grouped into runs that share one blend state. A
 * primitive first calls blend, which closes the open run if the state changes, then appends its
 * geometry, which is counted into that open run. Most shapes are a single quad somewhat larger
 * than the shape, with the shape's mode and measures stored in its vertices. The last run reaches
 * the segment list only through end_segment, so it must be called after the final primitive.
 */
#include "quillon/draw/draw_batch.hpp"

#include "platform/sys/log.hpp"
#include "quillon/lib/texture_atlas.hpp"

#include <algorithm>
#include <cmath>

namespace quillon {

namespace {

constexpr float degrees_to_radians = 0.017453292f;
// Room added around a shape's quad so that its edge is not cut off at the quad's border.
constexpr float aa_margin = 1.5f;
constexpr float degenerate_line = 0.0001f;
constexpr float missing_difference = 0.00001f;
// Limits how far a join may stretch the band: at most 1 / 0.35, about 2.86 times the half width.
constexpr float miter_floor = 0.35f;
// Cosine of the turn between two directions; values below it mean a turn of more than about 57
// degrees.
constexpr float sharp_turn = 0.55f;

std::array<float, 4> rgba(Colour c) { return {c.r, c.g, c.b, c.a}; }
// The mode comes first, leaving three slots for measures. Shapes that need more put the rest in
// color2.
std::array<float, 4> aux(ShapeMode mode, float y = 0, float z = 0, float w = 0) { return {mode_value(mode), y, z, w}; }

SceneVertex vertex(Point pos, Point local, Colour colour, std::array<float, 4> color2, std::array<float, 4> uv,
                   std::array<float, 4> aux) {
    return {{pos.x, pos.y}, {local.x, local.y}, rgba(colour), color2, uv, aux};
}

// Unit vector of d, or none when d is shorter than the polyline's tolerance.
bool unit(Point d, Point& out) {
    const float len = length(d);
    // The output stays untouched here; polyline_impl relies on this to keep its zero tangent.
    if (len < missing_difference) return false;
    out = d * (1.0f / len);
    return true;
}

} // namespace

DrawBatch::DrawBatch() {
    // Room for 16384 quads by vertices; the index reserve covers more than that, so vertices run
    // out first.
    vertices.reserve(initial_vertices);
    indices.reserve(initial_indices);
}

void DrawBatch::clear() {
    bodies.clear();
    body_marks.clear();
    vertices.clear();
    indices.clear();
    segments.clear();
    closed_indices = 0;
    open_indices = 0;
}

// Closed and open indices together must equal the size of the index list, since the closed count
// is where the next run starts. Code that appends indices must therefore raise the open count too.
void DrawBatch::end_segment() {
    if (open_indices == 0) return;
    segments.push_back({closed_indices, open_additive, open_indices});
    closed_indices += open_indices;
    open_indices = 0;
}

void DrawBatch::blend(bool additive) {
    if (open_additive == additive) return;
    // The open run must be closed before the flag changes, because end_segment records the flag
    // with it.
    end_segment();
    open_additive = additive;
}

// Apply this once per colour: at batch alpha 0.5 a second call would leave a quarter. centred_quad
// already does it for its top and bottom colours, so its callers pass those unscaled.
Colour DrawBatch::scaled(Colour c) const {
    if (alpha < 1.0f) c.a *= alpha;
    return c;
}

// Corners must go round the outline in order, because the two triangles share the diagonal from
// the first to the third.
void DrawBatch::push_quad(const std::array<SceneVertex, 4>& corners) {
    const auto n = static_cast<std::uint32_t>(vertices.size());
    // Room first, then plain appends: cheaper than a ranged insert for four small records.
    if (vertices.capacity() - vertices.size() < 4) vertices.reserve(std::max(vertices.capacity() * 2, vertices.size() + 4));
    // Doubling keeps growth rare; reserving just what is needed could reallocate for every further
    // quad.
    if (indices.capacity() - indices.size() < 6) indices.reserve(std::max(indices.capacity() * 2, indices.size() + 6));
    vertices.resize(n + 4);
    std::copy(corners.begin(), corners.end(), vertices.begin() + n);
    const std::size_t k = indices.size();
    indices.resize(k + 6);
    std::uint32_t* out = indices.data() + k;
    // With 8 vertices already present the indices are 8, 9, 10 and 8, 10, 11.
    out[0] = n, out[1] = n + 1, out[2] = n + 2, out[3] = n, out[4] = n + 2, out[5] = n + 3;
    open_indices += 6;
}

// An axis-aligned quad whose local coordinates are offsets from the centre. The first two corners
// take the top colour and the last two the bottom one, which gives a vertical gradient.
void DrawBatch::centred_quad(Point c, Point h, Colour top, Colour bottom, std::array<float, 4> color2,
                             std::array<float, 4> aux_values, std::array<float, 4> uv) {
    top = scaled(top);
    bottom = scaled(bottom);
    push_quad({vertex(c + Point{-h.x, -h.y}, {-h.x, -h.y}, top, color2, uv, aux_values),
               vertex(c + Point{h.x, -h.y}, {h.x, -h.y}, top, color2, uv, aux_values),
               vertex(c + Point{h.x, h.y}, {h.x, h.y}, bottom, color2, uv, aux_values),
               vertex(c + Point{-h.x, h.y}, {-h.x, h.y}, bottom, color2, uv, aux_values)});
}

void DrawBatch::sprite(const TextureAtlas& atlas, const AtlasKey& key, Point centre, Point size,
                       float rotation_degrees, Colour colour, bool additive, float mode, float fx0, float fy0,
                       float fx1, float fy1) {
    const AtlasRegion* region = atlas.region(key);
    if (!region) {
        // One flag covers the whole batch and clear leaves it set, so after the first missing key
        // other missing keys go unlogged too.
        if (!missing_key_logged_) {
            lumo::log::error("quillon::draw", "atlas region missing: {} (slot not reserved at build time)",
                             debug_string(key));
            missing_key_logged_ = true;
        }
        return;
    }
    // Only after the lookup, so a skipped sprite does not split the current run.
    blend(additive);
    const float theta = rotation_degrees * degrees_to_radians;
    const float c = std::cos(theta), s = std::sin(theta);
    const float hw = size.x * 0.5f, hh = size.y * 0.5f;
    // Rotates the offset about the sprite's centre, then moves it into place.
    auto corner = [&](float ox, float oy) { return Point{centre.x + (ox * c - oy * s), centre.y + (ox * s + oy * c)}; };
    const float aw = static_cast<float>(atlas.width), ah = static_cast<float>(atlas.height);
    const float rw = region->x1 - region->x0, rh = region->y1 - region->y0;
    // The fx and fy values are fractions of the region, so part of it can be drawn. In an atlas
    // 1000 wide, a region from 100 to 200 with fractions 0.25 and 0.75 gives u from 0.125 to
    // 0.175.
    const float u0 = (region->x0 + fx0 * rw) / aw, v0 = (region->y0 + fy0 * rh) / ah;
    const float u1 = (region->x0 + fx1 * rw) / aw, v1 = (region->y0 + fy1 * rh) / ah;
    const Colour col = scaled(colour);
    const std::array<float, 4> a = {mode, 0, 0, 0};
    push_quad({vertex(corner(-hw, -hh), {}, col, {}, {u0, v0, 0, 0}, a),
               vertex(corner(hw, -hh), {}, col, {}, {u1, v0, 0, 0}, a),
               vertex(corner(hw, hh), {}, col, {}, {u1, v1, 0, 0}, a),
               vertex(corner(-hw, hh), {}, col, {}, {u0, v1, 0, 0}, a)});
}

void DrawBatch::rounded_rect(Point centre, Point size, float radius, Colour top, Colour bottom, bool additive) {
    blend(additive);
    // The margin includes the radius: a 100 by 40 box with radius 8 gets a quad reaching 59.5 and
    // 29.5 from its centre, while color2 keeps the true half size of 50 and 20.
    const float m = std::max(radius, 1.0f) + aa_margin;
    const Point half{size.x / 2, size.y / 2};
    centred_quad(centre, {half.x + m, half.y + m}, top, bottom, {half.x, half.y, 0, 0},
                 aux(ShapeMode::RoundedRect, radius));
}

// Draws exactly the given corners, without a margin, each in its own colour.
void DrawBatch::quad(const std::array<Point, 4>& corners, const std::array<Colour, 4>& colours, bool additive) {
    blend(additive);
    std::array<SceneVertex, 4> v;
    for (std::size_t i = 0; i < 4; ++i) v[i] = vertex(corners[i], {}, scaled(colours[i]), {}, {}, aux(ShapeMode::Flat));
    push_quad(v);
}

// A capsule with round ends. The colours blend across the line, from the side at -n to the side at
// +n, not from a to b.
void DrawBatch::line(Point a, Point b, float radius, Colour colour1, Colour colour2, bool additive) {
    const Point d = b - a;
    const float len = length(d);
    if (len < degenerate_line) {
        // Too short to have a direction, so it becomes a dot. The colours go on unscaled because
        // the disc scales them.
        disc(a, radius, colour1, colour2, additive);
        return;
    }
    blend(additive);
    const Point u = d * (1.0f / len);
    const Point n{-u.y, u.x};
    // For a line of length 10 and radius 2, e is 5 and m is 3.5, so the quad is 17 long and 7
    // wide.
    const float e = len / 2, m = radius + aa_margin;
    const Point c = (a + b) * 0.5f;
    const Colour c1 = scaled(colour1), c2 = scaled(colour2);
    const auto x = aux(ShapeMode::Capsule, e, radius);
    push_quad({vertex(c - u * (e + m) - n * m, {-(e + m), -m}, c1, {}, {}, x),
               vertex(c + u * (e + m) - n * m, {e + m, -m}, c1, {}, {}, x),
               vertex(c + u * (e + m) + n * m, {e + m, m}, c2, {}, {}, x),
               vertex(c - u * (e + m) + n * m, {-(e + m), m}, c2, {}, {}, x)});
}

void DrawBatch::arc(Point centre, float band_radius, float thickness, float start_degrees, float end_degrees,
                    Colour colour, bool additive) {
    blend(additive);
    // The quad spans the full circle whatever the angles: radius 40 and thickness 6 give 44.5.
    const float q = thickness / 2 + band_radius + aa_margin;
    // The mode, radius, thickness and start angle fill aux, so the end angle travels in color2.
    centred_quad(centre, {q, q}, colour, colour, {end_degrees * degrees_to_radians, 0, 0, 0},
                 aux(ShapeMode::ArcBand, band_radius, thickness, start_degrees * degrees_to_radians));
}

void DrawBatch::disc(Point centre, float radius, Colour top, Colour bottom, bool additive) {
    blend(additive);
    const float q = radius + aa_margin;
    centred_quad(centre, {q, q}, top, bottom, {}, aux(ShapeMode::Disc, radius));
}

// Always additive, and its quad ends exactly at the radius, without the margin other round shapes
// get.
void DrawBatch::glow(Point centre, float radius, Colour colour) {
    blend(true);
    centred_quad(centre, {radius, radius}, colour, colour, {}, aux(ShapeMode::Glow, radius));
}

void DrawBatch::ring(Point centre, float outer_radius, float thickness, Colour top, Colour bottom, bool additive) {
    blend(additive);
    const float q = outer_radius + aa_margin;
    centred_quad(centre, {q, q}, top, bottom, {}, aux(ShapeMode::Ring, outer_radius, thickness));
}

void DrawBatch::cap_disc(Point centre, float radius, float border_width, Colour fill, Colour border, bool additive) {
    blend(additive);
    const float q = radius + aa_margin;
    // The border must be scaled here: it goes into color2, which centred_quad passes on unchanged.
    centred_quad(centre, {q, q}, fill, fill, rgba(scaled(border)), aux(ShapeMode::CapDisc, radius, border_width));
}

void DrawBatch::edge_glow(Point centre, float radius, float extent, Colour colour) {
    blend(true);
    // The quad has to reach past the radius by the extent.
    const float q = radius + extent + aa_margin;
    centred_quad(centre, {q, q}, colour, colour, {}, aux(ShapeMode::EdgeGlow, radius, extent));
}

void DrawBatch::polygon(std::span<const Point> points, Colour colour, bool additive) {
    blend(additive);
    if (points.size() < 3) return;
    const Colour col = scaled(colour);
    const auto a = aux(ShapeMode::Flat);
    // A fan around the first point, which suits convex outlines. Each triangle has its own
    // vertices, so five points give 3 triangles and 9 vertices.
    for (std::size_t i = 2; i < points.size(); ++i) {
        const auto k = static_cast<std::uint32_t>(vertices.size());
        vertices.push_back(vertex(points[0], {}, col, {}, {}, a));
        vertices.push_back(vertex(points[i - 1], {}, col, {}, {}, a));
        vertices.push_back(vertex(points[i], {}, col, {}, {}, a));
        indices.insert(indices.end(), {k, k + 1, k + 2});
        // These indices bypass push_quad, so they are counted here.
        open_indices += 3;
    }
}

void DrawBatch::polyline(std::span<const Point> points, float half_width, float border_portion, Colour fill,
                         Colour border, float alpha_factor) {
    polyline_impl(points, half_width, border_portion, fill, border, alpha_factor, true);
}

void DrawBatch::polyline_unscaled_band(std::span<const Point> points, float half_width, float border_portion,
                                       Colour fill, Colour border, float alpha_factor) {
    polyline_impl(points, half_width, border_portion, fill, border, alpha_factor, false);
}

// Finds a left and a right edge point for each point of the line, joins neighbours with quads,
// then covers sharp corners with discs. Adjacent quads share their edge points, so the band has no
// gaps at bends.
void DrawBatch::polyline_impl(std::span<const Point> points, float half_width, float border_portion, Colour fill,
                              Colour border, float alpha_factor, bool scale_band) {
    if (points.size() < 2) return;
    blend(false);
    fill.a *= alpha_factor;
    border.a *= alpha_factor;
    // Scaled copies, because the corner discs need the unscaled colours: cap_disc applies the
    // batch alpha itself.
    const Colour band_fill = scale_band ? scaled(fill) : fill;
    const Colour band_border = scale_band ? scaled(border) : border;

    const std::size_t count = points.size();
    left_scratch_.clear();
    right_scratch_.clear();
    for (std::size_t i = 0; i < count; ++i) {
        // If no neighbour gives a direction, the tangent stays zero and both edge points fall on
        // the point itself.
        Point t{0, 0};
        float k = 1.0f;
        if (i == 0) {
            unit(points[1] - points[0], t);
        } else if (i == count - 1) {
            unit(points[i] - points[i - 1], t);
        } else {
            Point d_in, d_out;
            const bool has_in = unit(points[i] - points[i - 1], d_in);
            const bool has_out = unit(points[i + 1] - points[i], d_out);
            if (has_in && has_out) {
                const Point s = d_in + d_out;
                const float len = length(s);
                if (len < missing_difference) {
                    // The line turns straight back, the two directions cancel and there is no
                    // bisector, so the incoming one is used.
                    t = d_in;
                } else {
                    t = s * (1.0f / len);
                    // Widens the join so the band keeps its width along both sides: a right angle
                    // gives 1 / 0.707, about 1.41.
                    k = 1.0f / std::max(std::fabs(dot(d_in, t)), miter_floor);
                }
            } else if (has_in) {
                // One neighbour coincides with this point, so the other side alone gives the
                // direction.
                t = d_in;
            } else if (has_out) {
                t = d_out;
            }
        }
        const Point n{-t.y, t.x};
        left_scratch_.push_back(points[i] + n * (half_width * k));
        right_scratch_.push_back(points[i] - n * (half_width * k));
    }

    const auto col2 = rgba(band_border);
    // The second value runs from -1 on the right edge to 1 on the left, giving the position across
    // the band.
    const auto right_edge = aux(ShapeMode::StrokeBand, -1, border_portion);
    const auto left_edge = aux(ShapeMode::StrokeBand, 1, border_portion);
    for (std::size_t j = 0; j + 1 < count; ++j) {
        push_quad({vertex(right_scratch_[j], {}, band_fill, col2, {}, right_edge),
                   vertex(left_scratch_[j], {}, band_fill, col2, {}, left_edge),
                   vertex(left_scratch_[j + 1], {}, band_fill, col2, {}, left_edge),
                   vertex(right_scratch_[j + 1], {}, band_fill, col2, {}, right_edge)});
    }
    // Only inner points are joins, and they come after all quads so that the discs lie on top of
    // the band.
    for (std::size_t j = 1; j + 1 < count; ++j) {
        Point d_in, d_out;
        if (!unit(points[j] - points[j - 1], d_in) || !unit(points[j + 1] - points[j], d_out)) continue;
        // A right angle has dot 0 and gets a disc; a 30 degree bend has 0.87 and does not. The
        // border portion is relative to the half width, while cap_disc takes an absolute width.
        if (dot(d_in, d_out) < sharp_turn) cap_disc(points[j], half_width, border_portion * half_width, fill, border, false);
    }
}

} // namespace quillon
