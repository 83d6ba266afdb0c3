/*
 * Turns an atlas key into the short text that messages show. debug_string picks the form by kind,
 * taking the bare name from kind_name and, for glyphs, the quoted character from char_literal.
 * Payload fields that a kind does not use are left out.
 */
#include "quillon/lib/atlas_key.hpp"

#include "platform/sys/utf8.hpp"

#include <fmt/format.h>

namespace quillon {

namespace {

// The switch has no default label, so compilers can warn when a new kind is missing here.
const char* kind_name(AtlasKeyKind kind) {
    switch (kind) {
    case AtlasKeyKind::Glyph: return "Glyph";
    case AtlasKeyKind::CounterDigit: return "CounterDigit";
    case AtlasKeyKind::CounterDot: return "CounterDot";
    case AtlasKeyKind::CounterPercent: return "CounterPercent";
    case AtlasKeyKind::CounterX: return "CounterX";
    case AtlasKeyKind::CursorTrail: return "CursorTrail";
    case AtlasKeyKind::RepeatEdge: return "RepeatEdge";
    case AtlasKeyKind::ApproachCircle: return "ApproachCircle";
    case AtlasKeyKind::Background: return "Background";
    case AtlasKeyKind::BackgroundBlurred: return "BackgroundBlurred";
    case AtlasKeyKind::Storyboard: return "Storyboard";
    case AtlasKeyKind::StoryboardForeground: return "StoryboardForeground";
    case AtlasKeyKind::Avatar: return "Avatar";
    case AtlasKeyKind::Skin: return "Skin";
    case AtlasKeyKind::ModIcon: return "ModIcon";
    case AtlasKeyKind::ModIconBg: return "ModIconBg";
    }
    return "Unknown";
}

std::string char_literal(char32_t c) {
    std::string out = "'";
    // A quote or a backslash gets a backslash before it, so that the closing quote stays
    // unambiguous.
    if (c == U'\'' || c == U'\\') out += '\\';
    lumo::utf8::append(out, c);
    return out + "'";
}

} // namespace

std::string debug_string(const AtlasKey& key) {
    switch (key.kind) {
    case AtlasKeyKind::Glyph:
        return fmt::format("Glyph {{ weight: {}, c: {}, em: {} }}", key.weight, char_literal(key.c), key.number);
    case AtlasKeyKind::CounterDigit:
    case AtlasKeyKind::Skin:
    case AtlasKeyKind::ModIcon: return fmt::format("{}({})", kind_name(key.kind), key.number);
    // Kinds without a payload; a new kind that uses number needs a case above, or its number is
    // not shown.
    default: return kind_name(key.kind);
    }
}

} // namespace quillon
