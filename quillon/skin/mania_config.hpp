#pragma once
// The [Mania] sections of a skin.ini: one record per playfield key count, with the column
// geometry, stage positions, style switches, image names, colours and flips of that count.

#include "quillon/skin/config.hpp"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillon::skin {

// Key counts above this read as unusable: each record holds key count + 1 floats per list, so an
// unbounded count would let a skin.ini ask for any amount of memory. Real skins stop at 18.
inline constexpr std::uint64_t max_mania_keys = 64;

// The number positions are multiplied by when read.
inline constexpr float mania_position_scale = 1.6f;

struct ManiaConfig {
    std::vector<float> column_line_width;  // keys + 1 entries
    std::vector<float> column_spacing;     // keys - 1 entries, none for 0 keys
    std::vector<float> column_width;       // keys entries
    std::vector<float> lighting_n_width;   // keys entries
    std::vector<float> lighting_l_width;   // keys entries
    std::map<std::string, Colour, std::less<>> colours;
    std::map<std::string, std::string, std::less<>> images;
    std::map<std::string, std::string, std::less<>> flips;
    std::uint64_t keys = 0;
    float width_for_note_height_scale = 0.0f;
    float hit_position = 124.8f;
    float light_position = 107.2f;
    float combo_position = 177.6f;
    float score_position = 480.0f;
    float barline_height = 1.2f;
    std::int32_t light_frame_per_second = 60;
    float column_start = 136.0f;
    float column_right = 19.0f;
    float stage_separation = 40.0f;
    bool judgement_line = true;
    bool keys_under_notes = false;
    bool upside_down = false;
    bool separate_score = true;
    bool split_stages = false;
    std::optional<std::uint8_t> special_style;     // 0..2
    std::optional<std::uint8_t> combo_burst_style; // 0..2
    std::optional<std::uint8_t> note_body_style;   // 0, 2, 3 or 4
};

ManiaConfig default_mania_config(std::uint64_t keys);

// Every record of one skin.ini, in the order in which their key counts first appear; at most one
// per key count, none above `max_mania_keys`.
std::vector<ManiaConfig> decode_mania_sections(std::string_view text);

// Applies mania lines ("Key: value") to one record, in order.
void decode_mania_key(ManiaConfig& config, std::span<const std::string_view> lines);

// Fills the list's entries from a comma-separated value; pieces past the list are ignored and
// entries without a piece keep their value. A piece that does not read sets 0.
void parse_column_list(std::string_view value, std::vector<float>& list, bool scaled);

} // namespace quillon::skin
