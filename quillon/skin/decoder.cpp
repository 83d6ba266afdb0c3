/*
 * Reads skin.ini text line by line and sorts each usable line into the configuration by its
 * section. `decode_skin_ini` sends the Colours and CatchTheBeat sections to `decode_colour_line`,
 * General to a decoder that picks out three known keys, and other pairs to one shared map of raw
 * values. Lines are applied as they come, so a later usable line replaces an earlier one with the
 * same key, while combo colours pile up.
 */
#include "quillon/skin/decoder.hpp"

#include "platform/sys/num.hpp"
#include "quillon/skin/ini_lines.hpp"
#include "quillon/skin/ini_numbers.hpp"
#include "quillon/skin/white_space.hpp"

#include <array>
#include <cmath>
#include <utility>

namespace quillon::skin {
namespace {

// One or more digits, optionally a point and more digits: "2", "2.5" and "2." but not ".5".
bool is_version_number(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    if (i == 0) return false;
    if (i == text.size()) return true;
    if (text[i] != '.') return false;
    for (++i; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
    }
    return true;
}

void decode_version(SkinConfig& config, std::string_view value) {
    if (value == "latest") {
        config.version = 2.7;
        return;
    }
    // A sign or an exponent, as in "-1" or "2e1", fails this test and leaves the version as it
    // was.
    if (!is_version_number(value)) return;
    // A number too long for a double is refused like any other unreadable version.
    if (const auto number = lumo::parse_f64(value); number && std::isfinite(*number)) config.version = *number;
}

// Replaces the value under the key; the key is copied only when it is new.
template <class Map, class Value>
void assign(Map& map, std::string_view key, Value&& value) {
    if (const auto it = map.find(key); it != map.end()) it->second = std::forward<Value>(value);
    else map.emplace(std::string(key), std::forward<Value>(value));
}

void decode_general(SkinConfig& config, std::string_view key, std::string_view value) {
    if (key == "Name") config.name = value;
    else if (key == "Author") config.author = value;
    else if (key == "Version") decode_version(config, value);
    else assign(config.raw_values, key, value);
}

} // namespace

std::optional<Colour> read_colour_value(std::string_view value, bool allow_alpha) {
    std::array<std::string_view, 4> pieces;
    std::size_t count = 0;
    for (std::size_t start = 0;;) {
        const auto comma = value.find(',', start);
        // Checked before the write, so a fifth piece never lands past the array; a trailing comma
        // counts as one more, empty piece.
        if (count == pieces.size()) return std::nullopt;  // a fifth piece
        pieces[count++] = trim(value.substr(start, comma == std::string_view::npos ? comma : comma - start));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    if (count < 3) return std::nullopt;
    std::array<std::uint8_t, 4> channels{0, 0, 0, 255};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto channel = parse_channel(pieces[i]);
        if (!channel) return std::nullopt;
        channels[i] = *channel;
    }
    // Without alpha a fourth piece is ignored rather than refused: "255,0,0,x" still gives opaque
    // red, because the alpha channel starts at 255.
    if (allow_alpha && count == 4) {
        const auto alpha = parse_channel(pieces[3]);
        if (!alpha) return std::nullopt;
        channels[3] = *alpha;
    }
    return colour_from_bytes(channels[0], channels[1], channels[2], channels[3]);
}

void decode_colour_line(SkinConfig& config, std::string_view line, bool allow_alpha) {
    const auto [key, value] = split_key_value(line);
    const auto colour = read_colour_value(value, allow_alpha);
    if (!colour) return;
    // The length test keeps a bare "Combo" from reaching the number parse. Keys such as "Combo9"
    // fall through and are stored as named colours, so they never join the combo list.
    if (key.size() > 5 && key.starts_with("Combo")) {
        // The number names the line, not a position: the colours keep the order of their lines.
        if (const auto number = parse_signed(key.substr(5)); number && *number >= 1 && *number <= 8) {
            config.combo_colours.push_back(*colour);
            return;
        }
    }
    assign(config.custom_colours, key, *colour);
}

SkinConfig decode_skin_ini(std::string_view text) {
    SkinConfig config = default_skin_config();
    config.version = 1.0;
    IniLineReader lines(text, MetadataComments::Keep);
    while (const auto line = lines.next()) {
        if (line->is_header) continue;
        const IniSection section = line->section;
        if (section == IniSection::Colours || section == IniSection::CatchTheBeat) {
            decode_colour_line(config, line->text, section == IniSection::CatchTheBeat);
            continue;
        }
        const auto [key, value] = split_key_value(line->text);
        if (key.empty()) continue;
        // The other sections share the raw map with General's unknown keys, so a key found in two
        // sections keeps only the later value.
        if (section == IniSection::General) decode_general(config, key, value);
        else assign(config.raw_values, key, value);
    }
    return config;
}

} // namespace quillon::skin
