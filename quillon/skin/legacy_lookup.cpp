// The answers of a folder skin to the lookup keys: colours and settings from its skin.ini, and
// the values of its [Mania] configurations.

#include "quillon/skin/legacy.hpp"

#include <fmt/format.h>

#include <limits>

namespace quillon::skin {
namespace {

using Kind = ManiaLookupKind;
using Answer = std::optional<SkinValue>;

// A skin that states no version counts as new here, in line with the 2.7 that lookup answers for a
// missing version.
bool version_below_2_5(const SkinConfig& config) { return config.version && *config.version < 2.5; }

// Answers with the stored image name and does not check that such an image exists. A key the
// record never received gives no answer, so the caller can tell "not configured" from a configured
// name.
Answer image(const ManiaConfig& config, const std::string& key) {
    const auto found = config.images.find(key);
    if (found == config.images.end()) return std::nullopt;
    return value::Text{found->second};
}

// Works like image, but the answer has the Colour kind and needs no wrapper to set it apart from
// other values.
Answer colour(const ManiaConfig& config, const std::string& key) {
    const auto found = config.colours.find(key);
    if (found == config.colours.end()) return std::nullopt;
    return found->second;
}

// The smallest column width; an entry that is not a number never replaces the running value.
float minimum_column_width(const ManiaConfig& config) {
    // Starting from the largest float lets the first real width replace it. A record for 0 keys
    // has no widths, so the starting value itself is returned.
    float smallest = std::numeric_limits<float>::max();
    for (const float width : config.column_width) {
        if (width < smallest) smallest = width;
    }
    return smallest;
}

// Gives the width as a factor of 48. The column must already be known to lie inside the record, as
// both lists are indexed without a check; answer_mania does this through per_column. Skins below
// version 2.5 get 1 whatever their lists hold.
float lighting_width(const SkinConfig& skin, const ManiaConfig& config, const std::vector<float>& widths,
                     std::size_t column) {
    if (version_below_2_5(skin)) return 1.0f;
    // An entry of 0, the default, means that the column's own width is used. A stored lighting
    // width of 96 gives 96 / 48 = 2, while 0 beside a column width of 76.8 gives 1.6.
    const float width = widths[column] == 0.0f ? config.column_width[column] : widths[column];
    return width / 48.0f;
}

// Turns one kind of question into a read of one field, list entry or map entry of the record. The
// skin-wide config is passed along only because the note body style and the lighting widths depend
// on the version. Images and colours may be missing and then give no answer, while plain fields
// answer with their defaults.
Answer answer_mania(const SkinConfig& skin, const ManiaConfig& config, std::optional<std::size_t> column, Kind kind) {
    // A column "given" is one of the record's columns; the line and spacing kinds test their own lists.
    const bool given = column && *column < config.keys;
    // Without a column this is 0, which looks like a real first column, so c may be used only
    // after given or column has been tested.
    const std::size_t c = column.value_or(0);
    // Takes a callable and not a finished value, so that the list is indexed only after the column
    // has passed the test. Building the value first would read past the end of the list for a
    // column outside the record.
    const auto per_column = [&](auto&& make) -> Answer {
        if (!given) return std::nullopt;
        return make();
    };
    switch (kind) {
    case Kind::ColumnWidth: return per_column([&] { return SkinValue(config.column_width[c]); });
    case Kind::StageLight: return image(config, "StageLight");
    case Kind::HitPosition: return config.hit_position;
    case Kind::ComboPosition: return config.combo_position;
    case Kind::ScorePosition: return config.score_position;
    case Kind::LightPosition: return config.light_position;
    case Kind::ExplosionImage:
    case Kind::ExplosionScale: return std::nullopt;
    case Kind::StageHint: return image(config, "StageHint");
    case Kind::JudgementLine: return config.judgement_line;
    // Image keys count columns from 0: the first column reads KeyImage0, and the kinds below add
    // D, H, T or L after the number.
    case Kind::KeyImage: return per_column([&] { return image(config, fmt::format("KeyImage{}", c)); });
    case Kind::KeyImageDown: return per_column([&] { return image(config, fmt::format("KeyImage{}D", c)); });
    case Kind::NoteImage: return per_column([&] { return image(config, fmt::format("NoteImage{}", c)); });
    case Kind::NoteImageHead: return per_column([&] { return image(config, fmt::format("NoteImage{}H", c)); });
    case Kind::NoteImageTail: return per_column([&] { return image(config, fmt::format("NoteImage{}T", c)); });
    case Kind::NoteImageBody: return per_column([&] { return image(config, fmt::format("NoteImage{}L", c)); });
    case Kind::LightingL: return image(config, "LightingL");
    case Kind::WidthForNoteHeightScale:
        // A configured value that is not a number is answered as it is: only 0 and below fall back.
        if (!(config.width_for_note_height_scale <= 0.0f)) return config.width_for_note_height_scale;
        // The fallback is the narrowest column. The field starts at 0, so this is what a skin gets
        // when it does not set the value.
        return minimum_column_width(config);
    case Kind::LightingN: return image(config, "LightingN");
    case Kind::ColourColumnLine: return colour(config, "ColourColumnLine");
    case Kind::ColourJudgementLine: return colour(config, "ColourJudgementLine");
    // Colour keys count columns from 1, unlike the image keys: column 0 reads Colour1 and column 3
    // reads Colour4. The light colours follow the same rule.
    case Kind::ColumnColour: return per_column([&] { return colour(config, fmt::format("Colour{}", c + 1)); });
    case Kind::ColumnLightColour:
        return per_column([&] { return colour(config, fmt::format("ColourLight{}", c + 1)); });
    case Kind::ColourBreak: return colour(config, "ColourBreak");
    case Kind::MinimumColumnWidth: return minimum_column_width(config);
    case Kind::StageLeft: return image(config, "StageLeft");
    case Kind::StageRight: return image(config, "StageRight");
    case Kind::StageBottom: return image(config, "StageBottom");
    case Kind::BarlineHeight: return config.barline_height;
    case Kind::ColourBarline: return colour(config, "ColourBarline");
    case Kind::Hit300g: return image(config, "Hit300g");
    case Kind::Hit300: return image(config, "Hit300");
    case Kind::Hit200: return image(config, "Hit200");
    case Kind::Hit100: return image(config, "Hit100");
    case Kind::Hit50: return image(config, "Hit50");
    case Kind::Hit0: return image(config, "Hit0");
    case Kind::KeysUnderNotes: return config.keys_under_notes;
    case Kind::NoteBodyStyle: {
        // A style set in the skin wins. Otherwise the version decides: 0 below 2.5, and 3 from 2.5
        // on or when no version is stated.
        const auto style = config.note_body_style.value_or(version_below_2_5(skin) ? 0 : 3);
        return value::NoteBodyStyle{style};
    }
    case Kind::LightFramePerSecond: return std::int64_t{config.light_frame_per_second};
    case Kind::LeftColumnSpacing:
        // Each gap is shared equally by the columns beside it. With 16 between columns 0 and 1,
        // column 0 answers 8 on its right and column 1 answers 8 on its left. Column 0 has no gap
        // on its left, and the early 0 also keeps c - 1 from wrapping.
        return per_column([&] { return SkinValue(c == 0 ? 0.0f : config.column_spacing[c - 1] * 0.5f); });
    case Kind::RightColumnSpacing: {
        if (!column) return std::nullopt;
        const std::size_t spacings = config.column_spacing.size();
        // The list has one entry fewer than there are columns, so an index equal to its size is
        // the last column, with nothing on its right. For 4 keys the size is 3: columns 0 to 2
        // answer half a gap, column 3 answers 0 and column 4 has no answer.
        if (c == spacings) return 0.0f;
        if (c < spacings) return config.column_spacing[c] * 0.5f;
        return std::nullopt;
    }
    case Kind::LeftLineWidth:
        // There is one line more than there are columns, so for 4 keys an index of 4 is still
        // answered here, with the last line.
        if (!column || c >= config.column_line_width.size()) return std::nullopt;
        return config.column_line_width[c];
    case Kind::RightLineWidth:
        // Written as c < size - 1 (the list is never empty) so that the largest column cannot wrap to 0.
        if (!column || c >= config.column_line_width.size() - 1) return std::nullopt;
        // Neighbours share a line: the right line of column 1 is entry 2, which is also the left
        // line of column 2.
        return config.column_line_width[c + 1];
    case Kind::LightingNWidth:
        return per_column([&] { return SkinValue(lighting_width(skin, config, config.lighting_n_width, c)); });
    case Kind::LightingLWidth:
        return per_column([&] { return SkinValue(lighting_width(skin, config, config.lighting_l_width, c)); });
    }
    // Reached only by a kind whose number is not one of the enumerators, since each case above
    // returns.
    return std::nullopt;
}

} // namespace

// The answer is the text as stored, not a number or a switch. Callers convert it themselves, as
// skin_value_as_bool and Skin::setting_number do.
std::optional<SkinValue> lookup_named_setting(const SkinConfig& config, const SkinLookup& key) {
    const auto name = skin_setting_name(key);
    if (!name) return std::nullopt;
    const auto found = config.raw_values.find(*name);
    if (found == config.raw_values.end()) return std::nullopt;
    return value::RawText{found->second};
}

// Tests the key's alternatives one after another and answers from the matching part of the config.
// Settings with a field or fallback of their own are handled first, and the rest go to the raw
// skin.ini values by name.
std::optional<SkinValue> LegacySkin::lookup(SkinLookup key) const {
    const auto custom = [&](std::string_view name) -> Answer {
        const auto found = config_.custom_colours.find(name);
        if (found == config_.custom_colours.end()) return std::nullopt;
        return found->second;
    };
    if (const auto* global = std::get_if<lookup::GlobalColour>(&key)) {
        if (global->colour == GlobalSkinColour::ComboColours) return combo_colours_of(config_);
        if (global->colour == GlobalSkinColour::MenuGlow) return custom("MenuGlow");
        return std::nullopt;
    }
    if (const auto* combo = std::get_if<lookup::ComboColour>(&key)) {
        const auto colours = combo_colours_of(config_);
        // The index wraps, so with 4 colours index 5 gives colour 1. The list must hold at least
        // one colour, as the remainder by 0 is undefined.
        return colours[combo->index % colours.size()];
    }
    if (const auto* named = std::get_if<lookup::CustomColour>(&key)) return custom(named->name);
    if (const auto* setting = std::get_if<lookup::Setting>(&key)) {
        // Version always has an answer and comes from its own field, not from the raw text.
        if (setting->setting == SkinSetting::Version) return config_.version.value_or(2.7);
        if (setting->setting == SkinSetting::InputOverlayText) {
            // Despite being a setting, this one is a colour and is read from the custom colours.
            // The fallback below means it always has an answer too.
            if (auto found = custom("InputOverlayText")) return found;
            return Colour{0.0f, 0.0f, 0.0f, 1.0f};
        }
        return lookup_named_setting(config_, key);
    }
    if (const auto* mania = std::get_if<lookup::Mania>(&key)) return lookup_mania(*mania);
    // What remains is a NamedSetting, whose name is used as the raw key unchanged.
    return lookup_named_setting(config_, key);
}

// The key count selects the record and the column is then judged against that record. The config
// is handed on beside it because a mania record does not hold the skin version.
std::optional<SkinValue> LegacySkin::lookup_mania(const lookup::Mania& key) const {
    return mania_.with_record(key.keys, [&](const ManiaConfig& config) -> Answer {
        return answer_mania(config_, config, key.column, key.kind);
    });
}

} // namespace quillon::skin
