/*
 * Turns a skin provider's optional, loosely typed answers into plain values for drawing.
 * Animations are gathered by probing numbered texture names until one is missing. Switches and
 * numbers pass through converters that accept the typed alternatives and also parse raw text,
 * giving nullopt for whatever they cannot read. The font functions share one table of settings and
 * defaults, and the overlap goes through the number converter. No state is kept, so each call asks
 * the provider again.
 */
#include "quillon/scene/skin_answers.hpp"

#include "platform/sys/num.hpp"

#include <charconv>
#include <string>

namespace quillon::scene {

namespace {

// Blank or empty text gives an empty view; otherwise the result points into the caller's
// characters and must not outlive them.
std::string_view trim(std::string_view text) {
    constexpr std::string_view blanks = " \t\r\n\v\f";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    // Both positions are inclusive, hence the + 1: " 12 " has first 1 and last 2, so the length is
    // 2.
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// Folds only A to Z, independent of locale; other bytes must match exactly.
bool equals_ascii_nocase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// Null for no answer or another alternative. The pointer leads into the caller's optional, so it
// is valid only while that stays unchanged.
const std::string* raw_text(const std::optional<skin::SkinValue>& value) {
    if (!value) return nullptr;
    if (const auto* raw = std::get_if<skin::value::RawText>(&*value)) return &raw->text;
    return nullptr;
}

struct FontSettings {
    skin::SkinSetting prefix;
    std::string_view default_prefix;
    skin::SkinSetting overlap;
    float default_overlap;
};

FontSettings settings_of(NumberFont font) {
    switch (font) {
    case NumberFont::Score: return {skin::SkinSetting::ScorePrefix, "score", skin::SkinSetting::ScoreOverlap, 0.0f};
    case NumberFont::Combo: return {skin::SkinSetting::ComboPrefix, "score", skin::SkinSetting::ComboOverlap, 0.0f};
    case NumberFont::HitCircle:
        return {skin::SkinSetting::HitCirclePrefix, "default", skin::SkinSetting::HitCircleOverlap, -2.0f};
    case NumberFont::ScoreEntry: break;
    }
    // ScoreEntry lands here. Its two settings only fill the struct: both font functions return the
    // defaults for it before any lookup.
    return {skin::SkinSetting::ScorePrefix, "scoreentry", skin::SkinSetting::ScoreOverlap, 1.0f};
}

} // namespace

std::optional<AnimatedTexture> load_animation(const skin::SkinProvider& provider, std::string_view name,
                                              bool animatable, bool looping, bool use_skin_frame_rate,
                                              std::string_view separator) {
    AnimatedTexture animation;
    animation.looping = looping;
    if (animatable) {
        std::string frame_name;
        // The first gap ends the animation: with frames 0, 1 and 3 present only two are loaded,
        // and without frame 0 the plain name is tried below.
        for (std::uint64_t i = 0;; ++i) {
            frame_name.assign(name).append(separator).append(std::to_string(i));
            auto frame = provider.texture(frame_name);
            if (!frame) break;
            animation.frames.push_back(*frame);
        }
    }
    if (!animation.frames.empty()) {
        animation.frame_duration = sixty_fps_frame;
        if (use_skin_frame_rate) {
            const auto rate =
                skin_value_as_number(provider.lookup(skin::lookup::Setting{skin::SkinSetting::AnimationFramerate}));
            // A NaN rate fails the comparison too and takes the one-second branch. A rate of 20
            // gives 50 ms a frame; no rate with 8 frames gives 125 ms. The list is not empty here,
            // so the division is sound.
            animation.frame_duration = rate && *rate > 0.0
                                           ? 1000.0 / *rate
                                           : 1000.0 / static_cast<double>(animation.frames.size());
        }
        return animation;
    }
    auto single = provider.texture(name);
    if (!single) return std::nullopt;
    animation.frames.push_back(*single);
    animation.frame_duration = sixty_fps_frame;
    return animation;
}

std::optional<bool> skin_value_as_bool(const std::optional<skin::SkinValue>& value) {
    if (!value) return std::nullopt;
    if (const bool* b = std::get_if<bool>(&*value)) return *b;
    const std::string* raw = raw_text(value);
    if (!raw) return std::nullopt;
    const std::string_view text = trim(*raw);
    if (equals_ascii_nocase(text, "true")) return true;
    if (equals_ascii_nocase(text, "false")) return false;
    // from_chars takes a '-' but no '+'; after a '+' a digit must follow.
    std::string_view digits = text;
    // Without the digit check "+-5" would lose its plus and be read as -5.
    if (!digits.empty() && digits.front() == '+') {
        digits.remove_prefix(1);
        if (digits.empty() || digits.front() < '0' || digits.front() > '9') return std::nullopt;
    }
    std::int64_t n = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    // The whole text must be one number that fits 64 bits: "1x" stops early, while empty or
    // overflowing text sets an error; each gives no answer.
    if (ec != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
    return n != 0;
}

// A Bool answer matches none of the alternatives and gives nullopt.
std::optional<double> skin_value_as_number(const std::optional<skin::SkinValue>& value) {
    if (!value) return std::nullopt;
    if (const double* d = std::get_if<double>(&*value)) return *d;
    if (const float* f = std::get_if<float>(&*value)) return static_cast<double>(*f);
    if (const std::int64_t* i = std::get_if<std::int64_t>(&*value)) return static_cast<double>(*i);
    if (const std::string* raw = raw_text(value)) return lumo::parse_f64(trim(*raw));
    return std::nullopt;
}

std::string number_font_prefix(const skin::SkinProvider& provider, NumberFont font) {
    const FontSettings s = settings_of(font);
    if (font == NumberFont::ScoreEntry) return std::string(s.default_prefix);
    const auto value = provider.lookup(skin::lookup::Setting{s.prefix});
    if (value) {
        // The text is returned untrimmed, and an empty one is kept rather than replaced by the
        // default.
        if (const auto* raw = std::get_if<skin::value::RawText>(&*value)) return raw->text;
        if (const auto* text = std::get_if<skin::value::Text>(&*value)) return text->text;
    }
    return std::string(s.default_prefix);
}

float number_font_overlap(const skin::SkinProvider& provider, NumberFont font) {
    const FontSettings s = settings_of(font);
    if (font == NumberFont::ScoreEntry) return s.default_overlap;
    const auto number = skin_value_as_number(provider.lookup(skin::lookup::Setting{s.overlap}));
    return number ? static_cast<float>(*number) : s.default_overlap;
}

} // namespace quillon::scene
