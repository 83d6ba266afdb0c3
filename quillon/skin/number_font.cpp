// The prefix and overlap of the skin's number fonts.

#include "platform/sys/num.hpp"
#include "quillon/skin/skin.hpp"
#include "quillon/skin/white_space.hpp"

#include <cmath>
#include <limits>

namespace quillon::skin {
namespace {

// Ties a number font to the two settings that describe it and to the values used when the skin
// does not answer them.
struct FontSettings {
    SkinSetting prefix;
    std::string_view default_prefix;
    SkinSetting overlap;
    float default_overlap;
};

FontSettings settings_of(NumberFont font) {
    switch (font) {
    case NumberFont::Score: return {SkinSetting::ScorePrefix, "score", SkinSetting::ScoreOverlap, 0.0f};
    case NumberFont::Combo: return {SkinSetting::ComboPrefix, "score", SkinSetting::ComboOverlap, 0.0f};
    case NumberFont::HitCircle:
        return {SkinSetting::HitCirclePrefix, "default", SkinSetting::HitCircleOverlap, -2.0f};
    case NumberFont::ScoreEntry: break;
    }
    // Reached by ScoreEntry, whose prefix and overlap are fixed. Its Version entries are never
    // looked up, because both callers return the defaults for this font first.
    return {SkinSetting::Version, "scoreentry", SkinSetting::Version, 1.0f};
}

// A double as the nearest f32; magnitudes beyond the f32 range become infinities (a plain
// conversion of such a value is undefined).
float to_f32(double value) {
    // NaN fails both comparisons and stays NaN through the cast.
    constexpr double largest = std::numeric_limits<float>::max();
    if (value > largest) return std::numeric_limits<float>::infinity();
    if (value < -largest) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}

} // namespace

// Asks the provider for the prefix and accepts only text kinds. A prefix that is present but empty
// is returned as it is; the default applies when there is no answer or an answer of another kind.
std::string Skin::setting_text(const SkinProvider& provider, NumberFont font) {
    const auto settings = settings_of(font);
    if (font == NumberFont::ScoreEntry) return std::string(settings.default_prefix);
    const auto answer = provider.lookup(lookup::Setting{settings.prefix});
    const auto text = answer ? skin_value_into_text(*answer) : std::nullopt;
    return text ? *text : std::string(settings.default_prefix);
}

// Providers may answer with different kinds, so each numeric kind is tried before raw text. A
// missing answer, another kind or text that does not read gives the font's default, such as -2 for
// hit circles.
float Skin::setting_number(const SkinProvider& provider, NumberFont font) {
    const auto settings = settings_of(font);
    if (font == NumberFont::ScoreEntry) return settings.default_overlap;
    const auto answer = provider.lookup(lookup::Setting{settings.overlap});
    if (!answer) return settings.default_overlap;
    if (const auto* number = std::get_if<double>(&*answer)) return to_f32(*number);
    if (const auto* integer = std::get_if<std::int64_t>(&*answer)) return static_cast<float>(*integer);
    if (const auto* single = std::get_if<float>(&*answer)) return *single;
    if (const auto* raw = std::get_if<value::RawText>(&*answer)) {
        // skin.ini answers arrive here: raw text "3" becomes 3, with white space around it removed
        // first.
        if (const auto number = lumo::parse_f64(trim(raw->text))) return to_f32(*number);
    }
    return settings.default_overlap;
}

} // namespace quillon::skin
