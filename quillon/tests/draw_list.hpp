#pragma once
// The quads of a draw batch read back as shapes, for tests that measure what a drawer drew:
// the shading mode, centre, side lengths, the colours of the top and bottom edges and the
// shape's two parameters (a disc's or ring's radius, a ring's thickness, a capsule's half
// length and radius) and, for images, where in the atlas the first corner samples.

#include "quillon/draw/draw_batch.hpp"
#include "quillon/draw/scene_vertex.hpp"

#include <cmath>
#include <vector>

namespace quillon::testing {

struct DrawnQuad {
    ShapeMode mode = ShapeMode::Texture;
    Point centre;
    float width = 0;
    float height = 0;
    Colour top;
    Colour bottom;
    float p1 = 0;
    float p2 = 0;
    float u0 = 0;  // texture coordinates of the first corner
    float v0 = 0;
};

inline Colour colour_of_vertex(const SceneVertex& v) { return {v.color[0], v.color[1], v.color[2], v.color[3]}; }

inline std::vector<DrawnQuad> drawn_quads(const DrawBatch& batch) {
    std::vector<DrawnQuad> out;
    for (std::size_t i = 0; i + 3 < batch.vertices.size(); i += 4) {
        const SceneVertex* v = &batch.vertices[i];
        DrawnQuad q;
        q.mode = static_cast<ShapeMode>(static_cast<int>(v[0].aux[0]));
        q.centre = {(v[0].pos[0] + v[2].pos[0]) / 2, (v[0].pos[1] + v[2].pos[1]) / 2};
        q.width = std::hypot(v[1].pos[0] - v[0].pos[0], v[1].pos[1] - v[0].pos[1]);
        q.height = std::hypot(v[3].pos[0] - v[0].pos[0], v[3].pos[1] - v[0].pos[1]);
        q.top = colour_of_vertex(v[0]);
        q.bottom = colour_of_vertex(v[3]);
        q.p1 = v[0].aux[1];
        q.p2 = v[0].aux[2];
        q.u0 = v[0].uv[0];
        q.v0 = v[0].uv[1];
        out.push_back(q);
    }
    return out;
}

inline std::size_t count_mode(const std::vector<DrawnQuad>& quads, ShapeMode mode) {
    std::size_t n = 0;
    for (const auto& q : quads) n += q.mode == mode;
    return n;
}

} // namespace quillon::testing
