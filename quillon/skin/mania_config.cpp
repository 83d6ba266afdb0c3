/*
 * Reads the [Mania] sections of a skin.ini into one record per key count. A record starts with
 * defaults whose list sizes follow from the key count, and each line then overwrites a field, some
 * list entries or a map entry. Lines that precede the Keys line of their section are held back
 * until the count is known, then applied in order. Sections with the same count write to the same
 * record, so later lines win.
 */
#include "quillon/skin/mania_config.hpp"

#include "platform/sys/num.hpp"
#include "quillon/skin/decoder.hpp"
#include "quillon/skin/ini_lines.hpp"
#include "quillon/skin/ini_numbers.hpp"
#include "quillon/skin/white_space.hpp"

#include <algorithm>
#include <limits>

namespace quillon::skin {
namespace {

// Marks a single number that could not be read. It travels through the scaling into the field,
// where list entries use 0 instead.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

float read_float(std::string_view text) { return lumo::parse_f32(text).value_or(nan); }

// An unreadable, zero, negative or too large rate becomes 24. That differs from the 60 of a record
// in which the key never appears.
std::int32_t read_frame_rate(std::string_view text) {
    const auto value = parse_signed(text);
    if (!value || *value <= 0 || *value > std::numeric_limits<std::int32_t>::max()) return 24;
    return static_cast<std::int32_t>(*value);
}

// A one-character value among the allowed digits.
std::optional<std::uint8_t> read_style(std::string_view text, std::string_view allowed) {
    // The length test makes "10" or an empty value unreadable. The caller stores the result as it
    // is, so a bad value also clears a style set by an earlier line.
    if (text.size() != 1 || allowed.find(text[0]) == std::string_view::npos) return std::nullopt;
    return static_cast<std::uint8_t>(text[0] - '0');
}

// The clamp is written out so that NaN passes through it, as a value that does not read must.
float hit_position_of(float v) {
    if (v < 240.0f) v = 240.0f;
    if (v > 480.0f) v = 480.0f;
    // Turns the position round so that it counts from 480, then scales it. A value of 402 gives
    // (480 - 402) * 1.6 = 124.8, the default, and the clamp keeps readable values between 0 and
    // 384.
    return mania_position_scale * (480.0f - v);
}

// The prefixes are broad: HitPosition, StageSeparation and LightingNWidth match them as well.
// decode_mania_line must therefore try decode_field first, or those settings would be stored as
// image names.
bool is_image_key(std::string_view key) {
    return key.starts_with("NoteImage") || key.starts_with("KeyImage") || key.starts_with("Hit") ||
           key.starts_with("Stage") || key.starts_with("Lighting") || key == "WarningArrow";
}

template <class Map>
void assign(Map& map, std::string_view key, std::string_view value) {
    // The search works on the view itself, and a key string is built only for a new entry. A
    // repeated key replaces the earlier value.
    if (const auto it = map.find(key); it != map.end()) it->second = value;
    else map.emplace(std::string(key), std::string(value));
}

// True when the exact key is one of the record's own fields.
bool decode_field(ManiaConfig& config, std::string_view key, std::string_view value) {
    // Wrapped in a lambda so that the value is parsed as a number only in the branches that need
    // one.
    const auto v = [&] { return read_float(value); };
    const float scale = mania_position_scale;
    // Line widths are kept as written, while the other four lists are scaled: a ColumnWidth of 30
    // is stored as 48.
    if (key == "ColumnLineWidth") parse_column_list(value, config.column_line_width, false);
    else if (key == "ColumnSpacing") parse_column_list(value, config.column_spacing, true);
    else if (key == "ColumnWidth") parse_column_list(value, config.column_width, true);
    else if (key == "LightingNWidth") parse_column_list(value, config.lighting_n_width, true);
    else if (key == "LightingLWidth") parse_column_list(value, config.lighting_l_width, true);
    else if (key == "HitPosition") config.hit_position = hit_position_of(v());
    else if (key == "LightPosition") config.light_position = scale * (480.0f - v());
    else if (key == "ComboPosition") config.combo_position = scale * v();
    else if (key == "ScorePosition") config.score_position = scale * v();
    else if (key == "WidthForNoteHeightScale") config.width_for_note_height_scale = scale * v();
    else if (key == "BarlineHeight") config.barline_height = v();
    else if (key == "ColumnStart") config.column_start = v();
    else if (key == "ColumnRight") config.column_right = v();
    else if (key == "StageSeparation") config.stage_separation = v();
    else if (key == "LightFramePerSecond") config.light_frame_per_second = read_frame_rate(value);
    else if (key == "JudgementLine") config.judgement_line = value == "1";
    else if (key == "KeysUnderNotes") config.keys_under_notes = value == "1";
    else if (key == "UpsideDown") config.upside_down = value == "1";
    else if (key == "SeparateScore") config.separate_score = value == "1";
    else if (key == "SplitStages") config.split_stages = value == "1";
    else if (key == "SpecialStyle") config.special_style = read_style(value, "012");
    else if (key == "ComboBurstStyle") config.combo_burst_style = read_style(value, "012");
    else if (key == "NoteBodyStyle") config.note_body_style = read_style(value, "0234");
    else return false;
    // The key counts as handled even when its value did not read, so the line is not tried as an
    // image or colour afterwards.
    return true;
}

// Sorts one line by its key: first the record's own fields, then colours, images and flips. A key
// that fits none of them is dropped without notice.
void decode_mania_line(ManiaConfig& config, std::string_view line) {
    const auto [key, value] = split_key_value(line);
    if (key.size() < 3) return;
    if (decode_field(config, key, value)) return;
    if (key.starts_with("Colour")) {
        // A colour that does not read leaves an earlier one in place, unlike number fields, which
        // turn into NaN.
        if (const auto colour = read_colour_value(value, true)) {
            if (const auto it = config.colours.find(key); it != config.colours.end()) it->second = *colour;
            else config.colours.emplace(std::string(key), *colour);
        }
    } else if (is_image_key(key)) {
        assign(config.images, key, value);
    } else if (key.starts_with("KeyFlipWhenUpsideDown") || key.starts_with("NoteFlipWhenUpsideDown")) {
        assign(config.flips, key, value);
    }
}

} // namespace

// Sets the list sizes for good, as the parser only overwrites entries. Lookups index the lists by
// column and rely on these sizes, so a change here must be matched there. The count is expected to
// be within max_mania_keys, which decode_mania_sections checks.
ManiaConfig default_mania_config(std::uint64_t keys) {
    ManiaConfig config;
    const auto n = static_cast<std::size_t>(keys);
    config.keys = keys;
    config.column_line_width.assign(n + 1, 2.0f);
    // For 4 keys there are 5 lines, 3 gaps and 4 widths. The test for 0 is needed because n - 1
    // would wrap to a huge size.
    config.column_spacing.assign(n == 0 ? 0 : n - 1, 0.0f);
    config.column_width.assign(n, 48.0f);
    config.lighting_n_width.assign(n, 0.0f);
    config.lighting_l_width.assign(n, 0.0f);
    return config;
}

// Walks the list and not the text, so the text can never make the list grow. For a scaled list of
// 4 entries, "30,x,40" gives 48, 0 and 64 and leaves the fourth as it was.
void parse_column_list(std::string_view value, std::vector<float>& list, bool scaled) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const auto comma = value.find(',', start);
        // Without another comma the piece runs to the end of the text, as a length of npos means
        // the whole rest.
        const auto piece = trim(value.substr(start, comma == std::string_view::npos ? comma : comma - start));
        const float number = lumo::parse_f32(piece).value_or(0.0f);
        list[i] = scaled ? mania_position_scale * number : number;
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
}

void decode_mania_key(ManiaConfig& config, std::span<const std::string_view> lines) {
    for (const auto line : lines) decode_mania_line(config, line);
}

std::vector<ManiaConfig> decode_mania_sections(std::string_view text) {
    std::vector<ManiaConfig> records;
    std::vector<std::string_view> pending;
    constexpr std::size_t none = static_cast<std::size_t>(-1);
    std::size_t current = none;  // index into records
    IniLineReader lines(text, MetadataComments::Strip);
    while (const auto line = lines.next()) {
        // Each header starts afresh. Lines still waiting for a count are dropped, so a section
        // without a usable Keys line changes no record.
        if (line->is_header) {
            pending.clear();
            current = none;
            continue;
        }
        if (line->section != IniSection::Mania) continue;
        if (const auto [key, value] = split_key_value(line->text); key == "Keys") {
            const auto keys = parse_unsigned(value);
            // An unusable count is skipped without touching the state: lines after it still go to
            // the current record, or keep waiting if there is none.
            if (!keys || *keys > max_mania_keys) continue;
            const auto found = std::ranges::find(records, *keys, &ManiaConfig::keys);
            // Worked out before push_back, which may move the records and invalidate found. If the
            // count is new, the distance equals the old size, which is the index the new record
            // gets: with 2 records, index 2.
            current = static_cast<std::size_t>(found - records.begin());
            if (found == records.end()) records.push_back(default_mania_config(*keys));
            // Held lines are applied before those that follow, which keeps the order of the
            // section. After a second Keys line in one section nothing is waiting and only the
            // current record changes.
            decode_mania_key(records[current], pending);
            pending.clear();
            continue;
        }
        if (current != none) decode_mania_line(records[current], line->text);
        else pending.push_back(line->text);
    }
    return records;
}

} // namespace quillon::skin
