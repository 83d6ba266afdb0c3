#pragma once
// The CPU-side list of one frame of the 2D scene: vertices, indices, runs of one blend state,
// and the slider bodies drawn through the distance-field pass. Reused frame after frame: once
// its lists have grown, filling it allocates nothing.

#include "quillon/draw/scene_vertex.hpp"
#include "quillon/lib/colour.hpp"
#include "quillon/lib/point.hpp"

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace quillon {

struct TextureAtlas;
struct AtlasKey;
struct FontGlyphs;

struct DrawSegment {
    std::uint32_t first_index = 0;
    bool additive = false;
    std::uint32_t index_count = 0;
    friend bool operator==(const DrawSegment&, const DrawSegment&) = default;
};

struct PathSegment {
    Point start;
    Point end;
};

struct SliderBody {
    std::vector<PathSegment> path_segments; // centre polyline, target pixels
    Colour body_colour;
    Colour border_colour;
    bool legacy_gradient = false;
    Colour inner_colour; // alpha unused
    float radius = 0;
    float border_width = 0;
};

struct BodyMark {
    std::uint32_t index_position = 0; // scene indices drawn before the body
    std::uint64_t body_index = 0;
};

class DrawBatch {
public:
    static constexpr std::size_t initial_vertices = 65536;
    static constexpr std::size_t initial_indices = 131072;

    DrawBatch();

    std::vector<SliderBody> bodies;
    std::vector<BodyMark> body_marks;
    std::vector<SceneVertex> vertices;
    std::vector<std::uint32_t> indices;
    std::vector<DrawSegment> segments;
    float alpha = 1.0f;
    std::uint32_t closed_indices = 0;
    std::uint32_t open_indices = 0;
    bool open_additive = false;

    // Empties every list (keeping capacity); alpha and the open blend state stay.
    void clear();
    // Closes the open run, if it holds anything.
    void end_segment();

    // A missing key is the caller's fault: it is logged once and the sprite skipped.
    void sprite(const TextureAtlas& atlas, const AtlasKey& key, Point centre, Point size, float rotation_degrees,
                Colour colour, bool additive, float mode, float fx0, float fy0, float fx1, float fy1);
    void rounded_rect(Point centre, Point size, float radius, Colour top, Colour bottom, bool additive);
    void quad(const std::array<Point, 4>& corners, const std::array<Colour, 4>& colours, bool additive);
    void line(Point a, Point b, float radius, Colour colour1, Colour colour2, bool additive);
    void arc(Point centre, float band_radius, float thickness, float start_degrees, float end_degrees, Colour colour,
             bool additive);
    void disc(Point centre, float radius, Colour top, Colour bottom, bool additive);
    void glow(Point centre, float radius, Colour colour);
    void ring(Point centre, float outer_radius, float thickness, Colour top, Colour bottom, bool additive);
    void cap_disc(Point centre, float radius, float border_width, Colour fill, Colour border, bool additive);
    void edge_glow(Point centre, float radius, float extent, Colour colour);
    void polygon(std::span<const Point> points, Colour colour, bool additive);
    // Thick line with border bands; the band's colours are batch-scaled like every primitive's.
    void polyline(std::span<const Point> points, float half_width, float border_portion, Colour fill, Colour border,
                  float alpha_factor);
    // The same line with the band's colours left as the alpha factor makes them: the batch
    // alpha reaches only the round joins. The results panel's graphs draw with this one.
    void polyline_unscaled_band(std::span<const Point> points, float half_width, float border_portion, Colour fill,
                                Colour border, float alpha_factor);

    // Text centred on the point from the glyph table's bitmaps in the atlas.
    void text(const TextureAtlas& atlas, const FontGlyphs& glyphs, std::string_view text, Point centre, float size,
              Colour colour, float spacing, bool additive);

    // Colour with alpha multiplied by the batch alpha when that is below 1.
    [[nodiscard]] Colour scaled(Colour c) const;

private:
    void blend(bool additive);
    void push_quad(const std::array<SceneVertex, 4>& corners);
    void centred_quad(Point centre, Point half, Colour top, Colour bottom, std::array<float, 4> color2,
                      std::array<float, 4> aux, std::array<float, 4> uv = {});
    void polyline_impl(std::span<const Point> points, float half_width, float border_portion, Colour fill,
                       Colour border, float alpha_factor, bool scale_band);

    std::vector<Point> left_scratch_;
    std::vector<Point> right_scratch_;
    bool missing_key_logged_ = false;
};

} // namespace quillon
