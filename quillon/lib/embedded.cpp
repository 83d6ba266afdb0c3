/*
 * Hands out read-only views of the fonts and PNG images linked into the program. Each view runs
 * from a blob's label to its _end label, so nothing is copied and the bytes live as long as the
 * program. Selectors outside the known values give an empty span, which callers can test for.
 */
#include "quillon/lib/embedded.hpp"

#include <array>

// Defined by the generated embedded_blobs.cpp; each blob is followed by its _end label.
#define LUMO_BLOB_DECL(name) extern const std::uint8_t name[]; extern const std::uint8_t name##_end[];
extern "C" {
// The extern "C" block keeps these names unmangled, so they must match the symbols of the
// generated definitions exactly.
LUMO_BLOB_DECL(lumo_font_semibold)
LUMO_BLOB_DECL(lumo_font_bold)
LUMO_BLOB_DECL(lumo_font_light)
LUMO_BLOB_DECL(lumo_font_display)
LUMO_BLOB_DECL(lumo_font_regular)
LUMO_BLOB_DECL(lumo_png_cursor_trail)
LUMO_BLOB_DECL(lumo_png_repeat_edge)
LUMO_BLOB_DECL(lumo_png_approach_circle)
LUMO_BLOB_DECL(lumo_png_mod_icon_bg)
LUMO_BLOB_DECL(lumo_png_mod_icon_0)
LUMO_BLOB_DECL(lumo_png_mod_icon_1)
LUMO_BLOB_DECL(lumo_png_mod_icon_2)
LUMO_BLOB_DECL(lumo_png_mod_icon_3)
LUMO_BLOB_DECL(lumo_png_mod_icon_4)
LUMO_BLOB_DECL(lumo_png_mod_icon_5)
LUMO_BLOB_DECL(lumo_png_mod_icon_6)
LUMO_BLOB_DECL(lumo_png_mod_icon_7)
LUMO_BLOB_DECL(lumo_png_mod_icon_8)
LUMO_BLOB_DECL(lumo_png_mod_icon_9)
LUMO_BLOB_DECL(lumo_png_mod_icon_10)
LUMO_BLOB_DECL(lumo_png_mod_icon_11)
LUMO_BLOB_DECL(lumo_png_mod_icon_12)
LUMO_BLOB_DECL(lumo_png_mod_icon_13)
}

namespace quillon {

namespace {

using Blob = std::span<const std::uint8_t>;
// The length is the distance between the two labels, so both must belong to the same blob, with
// the end label directly behind its last byte.
Blob blob(const std::uint8_t* begin, const std::uint8_t* end) {
    return {begin, static_cast<std::size_t>(end - begin)};
}
// Pastes _end onto the name, so one argument supplies both labels and they cannot be mismatched.
#define LUMO_BLOB(name) blob(name, name##_end)

} // namespace

std::span<const std::uint8_t> embedded_font(FontFace face) {
    switch (face) {
    case FontFace::Exo2SemiBold: return LUMO_BLOB(lumo_font_semibold);
    case FontFace::Exo2Bold: return LUMO_BLOB(lumo_font_bold);
    case FontFace::Exo2Light: return LUMO_BLOB(lumo_font_light);
    case FontFace::Display: return LUMO_BLOB(lumo_font_display);
    case FontFace::Exo2Regular: return LUMO_BLOB(lumo_font_regular);
    }
    return {};
}

std::span<const std::uint8_t> embedded_png(EmbeddedImage image) {
    switch (image) {
    case EmbeddedImage::CursorTrail: return LUMO_BLOB(lumo_png_cursor_trail);
    case EmbeddedImage::RepeatEdge: return LUMO_BLOB(lumo_png_repeat_edge);
    case EmbeddedImage::ApproachCircle: return LUMO_BLOB(lumo_png_approach_circle);
    case EmbeddedImage::ModIconBg: return LUMO_BLOB(lumo_png_mod_icon_bg);
    }
    return {};
}

std::span<const std::uint8_t> embedded_mod_icon_png(std::uint16_t icon) {
    // The position in this array is the icon number, so the order matters. The table is built on
    // the first call and shared afterwards.
    static const std::array<Blob, mod_icon_count> icons = {
        LUMO_BLOB(lumo_png_mod_icon_0),  LUMO_BLOB(lumo_png_mod_icon_1),  LUMO_BLOB(lumo_png_mod_icon_2),
        LUMO_BLOB(lumo_png_mod_icon_3),  LUMO_BLOB(lumo_png_mod_icon_4),  LUMO_BLOB(lumo_png_mod_icon_5),
        LUMO_BLOB(lumo_png_mod_icon_6),  LUMO_BLOB(lumo_png_mod_icon_7),  LUMO_BLOB(lumo_png_mod_icon_8),
        LUMO_BLOB(lumo_png_mod_icon_9),  LUMO_BLOB(lumo_png_mod_icon_10), LUMO_BLOB(lumo_png_mod_icon_11),
        LUMO_BLOB(lumo_png_mod_icon_12), LUMO_BLOB(lumo_png_mod_icon_13)};
    // Icon 13 is the last valid index; 14 and above give an empty span instead of reading past the
    // table.
    return icon < icons.size() ? icons[icon] : Blob{};
}

} // namespace quillon
