/*
 * Names the settings and mania kinds of a lookup key and converts lookup answers to the plain
 * types that callers want. The two name tables are indexed by enumerator number. skin_setting_name
 * joins the setting table with freely named keys, so that both kinds of key can be searched for in
 * the same raw values. The two conversions go the other way, from an answer to text or a switch,
 * and give nothing for a kind they cannot convert.
 */
#include "quillon/skin/lookup.hpp"

#include "quillon/skin/ini_numbers.hpp"
#include "quillon/skin/white_space.hpp"

#include <algorithm>
#include <array>

namespace quillon::skin {

std::string_view skin_setting_key(SkinSetting setting) {
    // The order must match the numbers of SkinSetting: InputOverlayText is 10 and so stands
    // eleventh. A name too many does not compile, but a missing one silently leaves an empty entry
    // at the end.
    static constexpr std::array<std::string_view, skin_setting_count> keys = {
        "Version",          "ComboPrefix",        "ComboOverlap",     "ScorePrefix",
        "ScoreOverlap",     "HitCirclePrefix",    "HitCircleOverlap", "AnimationFramerate",
        "LayeredHitSounds", "AllowSliderBallTint", "InputOverlayText",
    };
    const auto i = static_cast<std::size_t>(setting);
    // A number past the table gives an empty name, so a value cast from an unchecked integer does
    // not read outside the array.
    return i < keys.size() ? keys[i] : std::string_view{};
}

std::string_view mania_lookup_kind_name(ManiaLookupKind kind) {
    // Laid out two to a row in enumerator order, so KeyImage, number 10, opens the sixth row. A
    // new kind needs its name at the matching place and a larger count.
    static constexpr std::array<std::string_view, mania_lookup_kind_count> names = {
        "ColumnWidth",         "StageLight",
        "HitPosition",         "ComboPosition",
        "ScorePosition",       "LightPosition",
        "ExplosionImage",      "ExplosionScale",
        "StageHint",           "JudgementLine",
        "KeyImage",            "KeyImageDown",
        "NoteImage",           "NoteImageHead",
        "NoteImageTail",       "NoteImageBody",
        "LightingL",           "WidthForNoteHeightScale",
        "LightingN",           "ColourColumnLine",
        "ColourJudgementLine", "ColumnColour",
        "ColumnLightColour",   "ColourBreak",
        "MinimumColumnWidth",  "StageLeft",
        "StageRight",          "StageBottom",
        "BarlineHeight",       "ColourBarline",
        "Hit300g",             "Hit300",
        "Hit200",              "Hit100",
        "Hit50",               "Hit0",
        "KeysUnderNotes",      "NoteBodyStyle",
        "LightFramePerSecond", "LeftColumnSpacing",
        "RightColumnSpacing",  "LeftLineWidth",
        "RightLineWidth",      "LightingNWidth",
        "LightingLWidth",
    };
    const auto i = static_cast<std::size_t>(kind);
    return i < names.size() ? names[i] : std::string_view{};
}

// Returns an owned string, so the result does not depend on the key staying alive. A Setting with
// an unknown number gives an empty name, not an absent one.
std::optional<std::string> skin_setting_name(const SkinLookup& key) {
    if (const auto* setting = std::get_if<lookup::Setting>(&key)) return std::string(skin_setting_key(setting->setting));
    if (const auto* named = std::get_if<lookup::NamedSetting>(&key)) return named->name;
    return std::nullopt;
}

std::optional<std::string> skin_value_into_text(const SkinValue& value) {
    if (const auto* raw = std::get_if<value::RawText>(&value)) return raw->text;
    if (const auto* text = std::get_if<value::Text>(&value)) return text->text;
    return std::nullopt;
}

// Number, Float and Integer answers give none: integers are understood only when they arrive as
// raw text.
std::optional<bool> skin_value_as_bool(const std::optional<SkinValue>& value) {
    if (!value) return std::nullopt;
    if (const auto* flag = std::get_if<bool>(&*value)) return *flag;
    const auto* raw = std::get_if<value::RawText>(&*value);
    if (raw == nullptr) return std::nullopt;
    const auto text = trim(raw->text);
    const auto equals = [&](std::string_view word) {
        // Only the skin's text is lowered, so the word passed in must be lower case already. The
        // change covers just A to Z and does not depend on the locale.
        return std::ranges::equal(text, word, [](char a, char b) {
            return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
        });
    };
    if (equals("true")) return true;
    if (equals("false")) return false;
    // Tried after the words, so "0" is false and "2" is true.
    if (const auto number = parse_signed(text)) return *number != 0;
    return std::nullopt;
}

} // namespace quillon::skin
