#include "tools/lumo-inspect/skin_json.hpp"

#include <charconv>
#include <cmath>

namespace inspect {
namespace {

using quillon::skin::Colour;

Json f32_list(const std::vector<float>& values) {
    Json out = Json::array();
    for (const float v : values) out.push_back(f32_json(v));
    return out;
}

template <class Map, class Convert>
Json map_json(const Map& map, Convert convert) {
    Json out = Json::object();
    for (const auto& [key, value] : map) out[key] = convert(value);
    return out;
}

Json optional_byte(const std::optional<std::uint8_t>& value) { return value ? Json(*value) : Json(nullptr); }

Json text(const std::string& value) { return Json(value); }

} // namespace

Json f32_json(float value) {
    if (!std::isfinite(value)) return nullptr;
    // The double that prints with the float's own shortest digits (0.4, not 0.4000000059604645).
    char digits[32];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    double out = value;
    std::from_chars(digits, end, out);
    return out;
}

Json colour_json(const Colour& colour) {
    Json out = Json::array();
    for (const float channel : colour) out.push_back(f32_json(channel));
    return out;
}

Json config_json(const quillon::skin::SkinConfig& config) {
    Json out = Json::object();
    out["version"] = config.version && std::isfinite(*config.version) ? Json(*config.version) : Json(nullptr);
    out["name"] = config.name;
    out["author"] = config.author;
    Json combos = Json::array();
    for (const auto& colour : config.combo_colours) combos.push_back(colour_json(colour));
    out["combo_colours"] = std::move(combos);
    out["custom_colours"] = map_json(config.custom_colours, colour_json);
    out["raw_values"] = map_json(config.raw_values, text);
    return out;
}

Json mania_json(const quillon::skin::ManiaConfig& config) {
    Json out = Json::object();
    out["column_line_width"] = f32_list(config.column_line_width);
    out["column_spacing"] = f32_list(config.column_spacing);
    out["column_width"] = f32_list(config.column_width);
    out["lighting_n_width"] = f32_list(config.lighting_n_width);
    out["lighting_l_width"] = f32_list(config.lighting_l_width);
    out["colours"] = map_json(config.colours, colour_json);
    out["images"] = map_json(config.images, text);
    out["flips"] = map_json(config.flips, text);
    out["keys"] = config.keys;
    out["width_for_note_height_scale"] = f32_json(config.width_for_note_height_scale);
    out["hit_position"] = f32_json(config.hit_position);
    out["light_position"] = f32_json(config.light_position);
    out["combo_position"] = f32_json(config.combo_position);
    out["score_position"] = f32_json(config.score_position);
    out["barline_height"] = f32_json(config.barline_height);
    out["light_frame_per_second"] = config.light_frame_per_second;
    out["column_start"] = f32_json(config.column_start);
    out["column_right"] = f32_json(config.column_right);
    out["stage_separation"] = f32_json(config.stage_separation);
    out["judgement_line"] = config.judgement_line;
    out["keys_under_notes"] = config.keys_under_notes;
    out["upside_down"] = config.upside_down;
    out["separate_score"] = config.separate_score;
    out["split_stages"] = config.split_stages;
    out["special_style"] = optional_byte(config.special_style);
    out["combo_burst_style"] = optional_byte(config.combo_burst_style);
    out["note_body_style"] = optional_byte(config.note_body_style);
    return out;
}

Json mania_list_json(std::span<const quillon::skin::ManiaConfig> records) {
    Json out = Json::array();
    for (const auto& record : records) out.push_back(mania_json(record));
    return out;
}

} // namespace inspect
