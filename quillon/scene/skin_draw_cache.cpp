/*
 * Asks a skin for what the drawers need and stores the answers in one struct, so that frames need
 * not repeat the lookups. Single images come straight from the skin's folder part, while settings
 * and colours go through the skin's own lookup. Small helpers turn each answer into a value, a
 * default or an empty optional, and two flags are then derived from which images were found.
 * Scene::draw builds the cache when it has none and keeps it until Scene::drop_skin_caches resets
 * it.
 */
#include "quillon/scene/skin_draw_cache.hpp"

#include "platform/sys/num.hpp"

#include <string>

namespace quillon::scene {

namespace {

using skin::SkinLookup;
namespace lookup = skin::lookup;

// The skin's Version: numbers as they are, text read as a decimal number; 2.7 otherwise.
double version_of(const skin::Skin& skin) {
    constexpr double fallback = 2.7;
    const auto value = skin.lookup(lookup::Setting{skin::SkinSetting::Version});
    if (!value) return fallback;
    if (const auto* d = std::get_if<double>(&*value)) return *d;
    if (const auto* f = std::get_if<float>(&*value)) return static_cast<double>(*f);
    if (const auto* i = std::get_if<std::int64_t>(&*value)) return static_cast<double>(*i);
    // The pointer leads into `value`, which must stay alive until the parse below. A variant holds
    // one alternative at a time, so at most one of the two tests sets it.
    const std::string* text = nullptr;
    if (const auto* raw = std::get_if<skin::value::RawText>(&*value)) text = &raw->text;
    if (const auto* plain = std::get_if<skin::value::Text>(&*value)) text = &plain->text;
    // An answer of any other kind, such as a colour, counts as no version.
    if (!text) return fallback;
    return lumo::parse_f64(*text).value_or(fallback);
}

// No answer and an answer that is not a colour both give nullopt, which leaves the default to the
// caller.
std::optional<Colour> custom_colour(const skin::Skin& skin, std::string name) {
    const auto value = skin.lookup(lookup::CustomColour{std::move(name)});
    if (!value) return std::nullopt;
    const auto* c = std::get_if<skin::Colour>(&*value);
    if (!c) return std::nullopt;
    return Colour{(*c)[0], (*c)[1], (*c)[2], (*c)[3]};
}

// A [General] switch that is on unless the skin reads it as off.
bool switch_on_unless_off(const skin::Skin& skin, std::string name) {
    // The fallback covers a missing answer and an unreadable one alike, so only a value read as
    // false turns the switch off.
    return skin::skin_value_as_bool(skin.lookup(lookup::NamedSetting{std::move(name)})).value_or(true);
}

// Asks the folder for prefix + "-" + digit, so the prefix "default" looks for "default-0",
// "default-1" and so on. The slot index is the digit itself, and a missing image leaves its slot
// empty instead of shifting the others.
std::optional<DigitFont> digit_font(const skin::Skin& skin, const skin::LegacyPart& folder, skin::NumberFont font) {
    const std::string prefix = skin::Skin::setting_text(skin, font);
    DigitFont result;
    bool any = false;
    for (std::size_t d = 0; d < result.digits.size(); ++d) {
        result.digits[d] = folder.texture(prefix + "-" + std::to_string(d));
        any = any || result.digits[d].has_value();
    }
    // One image is enough to make a font, so readers must check each digit before use. With none
    // there is no font, and the overlap is not asked for.
    if (!any) return std::nullopt;
    result.overlap = skin::Skin::setting_number(skin, font);
    return result;
}

} // namespace

std::optional<SkinDrawCache> build_skin_draw_cache(const skin::Skin& skin) {
    const skin::LegacyPart* folder_part = skin.legacy();
    // Scene::draw tests the same pointer before it calls; a caller that does not must expect
    // nullopt for a skin without a folder.
    if (folder_part == nullptr) return std::nullopt;
    const skin::LegacyPart& folder = *folder_part;
    auto texture = [&](std::string_view name) { return folder.texture(name); };

    // In the order the skin is asked; only the two derived flags depend on other answers.
    SkinDrawCache c;
    c.version = version_of(skin);
    c.hitcircle = texture("hitcircle");
    c.hitcircle_overlay = texture("hitcircleoverlay");
    c.sliderstartcircle = texture("sliderstartcircle");
    c.sliderstartcircle_overlay = texture("sliderstartcircleoverlay");
    c.slider_ball = skin::load_animation(folder, "sliderb", true, true, false, "");
    c.follow_circle = skin::load_animation(folder, "sliderfollowcircle", true, true, true, "-");
    c.judgement_images = load_judgement_animations(skin);
    c.cursor = texture("cursor");
    c.cursor_middle = texture("cursormiddle");
    c.approach_circle = texture("approachcircle");
    c.reverse_arrow = texture("reversearrow");
    c.slider_ball_nd = texture("sliderb-nd");
    c.slider_ball_spec = texture("sliderb-spec");
    // Off without a readable answer, the opposite default to the switches read through
    // switch_on_unless_off.
    c.allow_slider_ball_tint =
        skin::skin_value_as_bool(skin.lookup(lookup::Setting{skin::SkinSetting::AllowSliderBallTint})).value_or(false);
    c.slider_ball_colour = custom_colour(skin, "SliderBall").value_or(Colour{1, 1, 1, 1});
    c.slider_border_colour = custom_colour(skin, "SliderBorder").value_or(Colour{1, 1, 1, 1});
    // Kept optional, unlike the two colours above, so that a skin that sets no override can be
    // told from one that sets white.
    c.slider_track_override = custom_colour(skin, "SliderTrackOverride");
    c.slider_tick = texture("sliderscorepoint");
    c.cursor_expand = switch_on_unless_off(skin, "CursorExpand");
    c.cursor_centre = switch_on_unless_off(skin, "CursorCentre");
    c.trail_image = texture("cursortrail");
    c.ripple_image = texture("cursor-ripple");
    c.follow_point = skin::load_animation(folder, "followpoint", true, true, true, "-");
    c.spinner_top = texture("spinner-top");
    c.spinner_background = texture("spinner-background");
    c.spinner_glow = texture("spinner-glow");
    c.spinner_circle = texture("spinner-circle");
    c.spinner_metre = texture("spinner-metre");
    c.spinner_approachcircle = texture("spinner-approachcircle");
    c.spinner_bottom = texture("spinner-bottom");
    c.spinner_middle = texture("spinner-middle");
    c.spinner_middle2 = texture("spinner-middle2");
    c.spinner_rpm = texture("spinner-rpm");
    c.spinner_spin = texture("spinner-spin");
    c.spinner_clear = texture("spinner-clear");
    // Channels run from 0 to 1, so the byte value 100 is divided by 255, giving about 0.392.
    c.spinner_background_colour =
        custom_colour(skin, "SpinnerBackground").value_or(Colour{100.0f / 255, 100.0f / 255, 100.0f / 255, 1});
    // SpinnerNoBlink is the negation; an unreadable value keeps the blinking.
    c.spinner_blink = !skin::skin_value_as_bool(skin.lookup(lookup::NamedSetting{"SpinnerNoBlink"})).value_or(false);
    c.hit_circle_overlay_above_number = switch_on_unless_off(skin, "HitCircleOverlayAboveNumber");
    c.cursor_rotate = switch_on_unless_off(skin, "CursorRotate");
    c.hitcircle_font = digit_font(skin, folder, skin::NumberFont::HitCircle);
    // The two fonts are independent: either can be absent while the other is present.
    c.score_font = digit_font(skin, folder, skin::NumberFont::Score);

    // Both flags read fields filled above and must stay after them. This one needs a cursor image:
    // a skin with neither cursor nor cursormiddle gives false.
    c.cursor_without_middle = c.cursor.has_value() && !c.cursor_middle.has_value();
    // True only for a spinner-top without a spinner-background; with both images, or with neither,
    // it is false.
    c.new_style_spinner = c.spinner_top.has_value() && !c.spinner_background.has_value();
    return c;
}

} // namespace quillon::scene
