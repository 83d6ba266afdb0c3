#pragma once
// An atlas holding only the five embedded faces' glyph tables (no packed regions): enough to
// measure and lay out text, for tests that read the draw batch rather than the pixels.

#include "quillon/lib/embedded.hpp"
#include "quillon/lib/font.hpp"
#include "quillon/lib/texture_atlas.hpp"

#include <cstdint>

namespace quillon::testing {

inline const TextureAtlas& font_atlas() {
    static const TextureAtlas atlas = [] {
        TextureAtlas a;
        a.width = a.height = 1024;
        for (std::uint8_t i = 0; i < 5; ++i) {
            const auto face = static_cast<FontFace>(i);
            auto font = load_font(embedded_font(face), i);
            if (font) a.fonts[TextureAtlas::font_slot(face)] = std::move(font->glyphs);
        }
        return a;
    }();
    return atlas;
}

} // namespace quillon::testing
