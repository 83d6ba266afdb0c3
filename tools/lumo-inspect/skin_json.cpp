/*
 * Converts skin configuration records, lookup keys and lookup answers into the JSON and text that
 * the skin commands print. The record functions work from the bottom up: lists, maps and colours
 * are assembled by small helpers, and their floats end in f32_json, which settles both rounding
 * and non-finite values. For lookups, inspected_lookups supplies the keys, skin_lookup_text turns
 * each into a label and skin_value_json turns its answer into the value beside it. Nothing here
 * keeps state between calls, so the functions can be used in any order.
 */
#include "tools/lumo-inspect/skin_json.hpp"

#include <charconv>
#include <cmath>
#include <type_traits>
#include <variant>

namespace inspect {
namespace {

using quillon::skin::Colour;

Json f32_list(const std::vector<float>& values) {
    Json out = Json::array();
    for (const float v : values) out.push_back(f32_json(v));
    return out;
}

// The caller picks how values are converted, colour_json for colours or text for strings; the keys
// are used unchanged as member names.
template <class Map, class Convert>
Json map_json(const Map& map, Convert convert) {
    Json out = Json::object();
    for (const auto& [key, value] : map) out[key] = convert(value);
    return out;
}

// Null keeps an unset value apart from a real 0.
Json optional_byte(const std::optional<std::uint8_t>& value) { return value ? Json(*value) : Json(nullptr); }

// Exists so that string maps can go through map_json, which needs a function to call on each
// value.
Json text(const std::string& value) { return Json(value); }

} // namespace

Json f32_json(float value) {
    // Must come first: the digits written below would otherwise be "nan" or "inf", which JSON
    // cannot hold as numbers.
    if (!std::isfinite(value)) return nullptr;
    // The double that prints with the float's own shortest digits (0.4, not 0.4000000059604645).
    char digits[32];
    // The shortest form of a float is far below 32 characters, even with sign and exponent as in
    // "-1.1754944e-38", so the error code is not looked at.
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    // Begins as the plain widened value, which from_chars leaves untouched if it cannot parse;
    // normally the parsed digits replace it.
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
    // A missing version and a non-finite one both print as null.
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

// Gives one flat object whose member names match the record's fields. Images and flips are both
// printed as strings, and the three style fields are null when unset.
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

Json skin_value_json(const std::optional<quillon::skin::SkinValue>& value) {
    namespace v = quillon::skin::value;
    // No answer at all is a bare null, whereas an answer that holds a non-finite number keeps its
    // kind, as in {"Number": null}.
    if (!value) return nullptr;
    // Doubles have their own check because f32_json would narrow them to float and lose digits.
    const auto finite = [](double d) { return std::isfinite(d) ? Json(d) : Json(nullptr); };
    // The explicit Json return type is required: the branches return braced lists, from which no
    // type can be deduced, and std::visit needs the same type from every branch.
    return std::visit(
        [&](const auto& answer) -> Json {
            using T = std::decay_t<decltype(answer)>;
            // Types are compared exactly, so bool, integer, float and double answers stay apart
            // instead of converting into one another. The last branch takes whatever remains and
            // reads its style member, so a new alternative without that member fails to compile
            // until it gets a branch.
            if constexpr (std::is_same_v<T, Colour>) return {{"Colour", colour_json(answer)}};
            else if constexpr (std::is_same_v<T, std::vector<Colour>>) {
                Json list = Json::array();
                for (const auto& c : answer) list.push_back(colour_json(c));
                return {{"ColourList", list}};
            } else if constexpr (std::is_same_v<T, double>) return {{"Number", finite(answer)}};
            else if constexpr (std::is_same_v<T, float>) return {{"Float", f32_json(answer)}};
            else if constexpr (std::is_same_v<T, bool>) return {{"Bool", answer}};
            else if constexpr (std::is_same_v<T, std::int64_t>) return {{"Integer", answer}};
            else if constexpr (std::is_same_v<T, v::RawText>) return {{"RawText", answer.text}};
            else if constexpr (std::is_same_v<T, v::Text>) return {{"Text", answer.text}};
            else return {{"NoteBodyStyle", answer.style}};
        },
        *value);
}

// The result serves as a member name in the printed objects, so different keys need different
// texts. The kind in front does this: Setting(X) and NamedSetting(X) remain two entries.
std::string skin_lookup_text(const quillon::skin::SkinLookup& key) {
    namespace skin = quillon::skin;
    namespace k = skin::lookup;
    return std::visit(
        [](const auto& question) -> std::string {
            using T = std::decay_t<decltype(question)>;
            if constexpr (std::is_same_v<T, k::GlobalColour>) {
                // Any value other than MenuGlow prints as ComboColours, so another global colour
                // would need its own case here.
                return question.colour == skin::GlobalSkinColour::MenuGlow ? "GlobalColour(MenuGlow)"
                                                                          : "GlobalColour(ComboColours)";
            } else if constexpr (std::is_same_v<T, k::ComboColour>) {
                return "ComboColour(" + std::to_string(question.index) + ")";
            } else if constexpr (std::is_same_v<T, k::CustomColour>) {
                return "CustomColour(" + question.name + ")";
            } else if constexpr (std::is_same_v<T, k::Setting>) {
                return "Setting(" + std::string(skin::skin_setting_key(question.setting)) + ")";
            } else if constexpr (std::is_same_v<T, k::Mania>) {
                // A lookup for the stage has no column and prints "none" in its place: 4 keys
                // without a column start as "Mania(none, 4, ".
                return "Mania(" + (question.column ? std::to_string(*question.column) : std::string("none")) + ", " +
                       std::to_string(question.keys) + ", " + std::string(skin::mania_lookup_kind_name(question.kind)) +
                       ")";
            } else {
                return "NamedSetting(" + question.name + ")";
            }
        },
        key);
}

// The order of this list is the order in which the caller asks the skin.
std::vector<quillon::skin::SkinLookup> inspected_lookups() {
    namespace skin = quillon::skin;
    namespace k = skin::lookup;
    std::vector<skin::SkinLookup> keys{k::GlobalColour{skin::GlobalSkinColour::ComboColours}};
    for (const char* name : {"SliderBall", "SliderBorder", "SliderTrackOverride", "SpinnerBackground", "InputOverlayText"}) {
        keys.emplace_back(k::CustomColour{name});
    }
    // Walks the enumeration by number, which relies on its values running from 0 to
    // skin_setting_count - 1 without gaps. A setting added within that range is picked up without
    // a change here.
    for (std::size_t i = 0; i < skin::skin_setting_count; ++i) {
        const auto setting = static_cast<skin::SkinSetting>(i);
        // Both are left out of the sweep; InputOverlayText is asked for as a custom colour above
        // instead.
        if (setting == skin::SkinSetting::LayeredHitSounds || setting == skin::SkinSetting::InputOverlayText) continue;
        keys.emplace_back(k::Setting{setting});
    }
    for (const char* name : {"CursorExpand", "CursorCentre", "CursorRotate", "SpinnerNoBlink", "HitCircleOverlayAboveNumber"}) {
        keys.emplace_back(k::NamedSetting{name});
    }
    keys.emplace_back(k::GlobalColour{skin::GlobalSkinColour::MenuGlow});
    keys.emplace_back(k::ComboColour{0});
    keys.emplace_back(k::ComboColour{5});
    return keys;
}

// Keeps the order of the records; an empty span gives an empty array.
Json mania_list_json(std::span<const quillon::skin::ManiaConfig> records) {
    Json out = Json::array();
    for (const auto& record : records) out.push_back(mania_json(record));
    return out;
}

} // namespace inspect
