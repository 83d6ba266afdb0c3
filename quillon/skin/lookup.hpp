#pragma once
// The key and the answer of a skin lookup: what the drawers, the HUD and the game model ask a
// skin for, and the kinds of value it can answer with.

#include "quillon/skin/config.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quillon::skin {

enum class GlobalSkinColour : std::uint8_t { ComboColours = 0, MenuGlow = 1 };

// [General] settings the drawers know by number; `skin_setting_key` gives each one's skin.ini key.
enum class SkinSetting : std::uint8_t {
    Version = 0,
    ComboPrefix = 1,
    ComboOverlap = 2,
    ScorePrefix = 3,
    ScoreOverlap = 4,
    HitCirclePrefix = 5,
    HitCircleOverlap = 6,
    AnimationFramerate = 7,
    LayeredHitSounds = 8,
    AllowSliderBallTint = 9,
    InputOverlayText = 10,
};
inline constexpr std::size_t skin_setting_count = 11;
std::string_view skin_setting_key(SkinSetting setting);

// A question about the [Mania] configuration of one key count, for the stage or for one column.
enum class ManiaLookupKind : std::uint8_t {
    ColumnWidth = 0,
    StageLight = 1,
    HitPosition = 2,
    ComboPosition = 3,
    ScorePosition = 4,
    LightPosition = 5,
    ExplosionImage = 6,  // 6 and 7: asked of other skins; a folder skin never answers them
    ExplosionScale = 7,
    StageHint = 8,
    JudgementLine = 9,
    KeyImage = 10,
    KeyImageDown = 11,
    NoteImage = 12,
    NoteImageHead = 13,
    NoteImageTail = 14,
    NoteImageBody = 15,
    LightingL = 16,
    WidthForNoteHeightScale = 17,
    LightingN = 18,
    ColourColumnLine = 19,
    ColourJudgementLine = 20,
    ColumnColour = 21,
    ColumnLightColour = 22,
    ColourBreak = 23,
    MinimumColumnWidth = 24,
    StageLeft = 25,
    StageRight = 26,
    StageBottom = 27,
    BarlineHeight = 28,
    ColourBarline = 29,
    Hit300g = 30,
    Hit300 = 31,
    Hit200 = 32,
    Hit100 = 33,
    Hit50 = 34,
    Hit0 = 35,
    KeysUnderNotes = 36,
    NoteBodyStyle = 37,
    LightFramePerSecond = 38,
    LeftColumnSpacing = 39,
    RightColumnSpacing = 40,
    LeftLineWidth = 41,
    RightLineWidth = 42,
    LightingNWidth = 43,
    LightingLWidth = 44,
};
inline constexpr std::size_t mania_lookup_kind_count = 45;
std::string_view mania_lookup_kind_name(ManiaLookupKind kind);

namespace lookup {
struct GlobalColour {
    GlobalSkinColour colour = GlobalSkinColour::ComboColours;
};
struct ComboColour {
    std::uint64_t index = 0;  // wraps around the list
};
struct CustomColour {
    std::string name;  // a [Colours] key such as "SliderBall"
};
struct Setting {
    SkinSetting setting = SkinSetting::Version;
};
struct Mania {
    std::optional<std::size_t> column;  // from 0
    std::size_t keys = 0;
    ManiaLookupKind kind{};
};
struct NamedSetting {
    std::string name;  // a [General] key such as "CursorExpand"
};
} // namespace lookup

// The variant's index is the key's tag.
using SkinLookup = std::variant<lookup::GlobalColour, lookup::ComboColour, lookup::CustomColour, lookup::Setting,
                                lookup::Mania, lookup::NamedSetting>;

namespace value {
// The text of a skin.ini value as the reader stored it.
struct RawText {
    std::string text;
    friend bool operator==(const RawText&, const RawText&) = default;
};
struct Text {
    std::string text;
    friend bool operator==(const Text&, const Text&) = default;
};
struct NoteBodyStyle {
    std::uint8_t style = 0;
    friend bool operator==(const NoteBodyStyle&, const NoteBodyStyle&) = default;
};
} // namespace value

// The variant's index is the answer's tag: Colour, ColourList, Number, Float, Bool, Integer,
// RawText, Text, NoteBodyStyle.
using SkinValue = std::variant<Colour, std::vector<Colour>, double, float, bool, std::int64_t, value::RawText,
                               value::Text, value::NoteBodyStyle>;

// The skin.ini key a Setting or NamedSetting key asks for; none for the other kinds.
std::optional<std::string> skin_setting_name(const SkinLookup& key);

// The text of a RawText or Text answer; none for the other kinds.
std::optional<std::string> skin_value_into_text(const SkinValue& value);

// A skin.ini switch: a Bool as it is; a RawText "true" or "false" in any letter case, or an
// integer (non-zero is true); none for other text and other kinds.
std::optional<bool> skin_value_as_bool(const std::optional<SkinValue>& value);

} // namespace quillon::skin
