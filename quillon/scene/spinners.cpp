// The spinners of the frame, under every other object: each spinner in the snapshot's view that
// is shown gets its record updated, then is drawn from the skin folder's images (the newer or
// the older layout) or, with the built-in skin, from shapes.

#include "platform/sys/num.hpp"
#include "quillon/lib/utf8.hpp"
#include "quillon/scene/drawers.hpp"
#include "quillon/scene/fade.hpp"
#include "quillon/scene/num.hpp"
#include "quillon/scene/scene.hpp"
#include "quillon/scene/skin_number.hpp"
#include "quillon/scene/spinner_looks.hpp"

#include <fmt/format.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <string>

namespace quillon::scene {

namespace {

constexpr Colour white{1, 1, 1, 1};
constexpr Colour pink{252.0f / 255, 97.0f / 255, 143.0f / 255, 1};

Colour with_alpha(Colour c, double a) { return {c.r, c.g, c.b, static_cast<float>(a)}; }

bool spinner_debug() {
    const char* value = std::getenv("SPINNER_DEBUG");
    return value != nullptr && is_valid_utf8(value);
}

// The spinner space of the skin images: 640 × 480 units scaled to the target.
struct SkinSpace {
    // Target pixels per unit of the spinner space.
    double k = 0;
    Point centre;
};

// The smaller ratio is taken so that the whole 640 × 480 area fits the target. At 1920 × 1080 the
// ratios are 3 and 2.25, so k is 2.25 and the centre is (960, 558), 8 units below the middle.
SkinSpace skin_space(const Placement& p) {
    const double k = nan_min(static_cast<double>(p.width) / 640.0, static_cast<double>(p.height) / 480.0);
    return {k, {p.width / 2, f32(p.height / 2 + 8.0 * k)}};
}

// Draws one spinner for one frame. It holds references only, so the frame, cache, spinner and
// record must outlive it; draw_spinners builds it as a temporary and draws at once. The record
// must already be updated for this frame.
class SkinSpinner {
public:
    SkinSpinner(FrameContext& frame, const SkinDrawCache& cache, const GameObject& spinner, const SpinnerAnim& anim,
                double p, double a)
        : frame_(frame), cache_(cache), spinner_(spinner), anim_(anim), p_(p), a_(a),
          space_(skin_space(frame.scene.placement)), t_(frame.t), x_(spinner_elapsed(spinner, frame.t)) {}

    void draw() {
        if (cache_.new_style_spinner) {
            newer_layout();
        } else {
            older_layout();
        }
        // Drawn last in both layouts, so the approach circle, rpm, messages and digits lie over
        // the spinner's body.
        common_parts();
    }

private:
    // An image at its size in the spinner space times `factor`, centred on `at`.
    void image(const OptionalTexture& tex, Point at, double factor, double rotation, Colour colour, bool additive) {
        // A skin may lack an image; skipping it here lets the layouts pass optional textures
        // without checking each one.
        if (!tex) return;
        // Dividing by the texture's scale makes a double-resolution image come out at the same
        // size. With k = 2.25 and factor 1, a 100 pixel wide image is drawn 140.6 pixels wide at
        // scale 1 and 70.3 at scale 2.
        const double unit = 0.625 * space_.k * factor / tex->scale;
        frame_.batch.sprite(frame_.inputs.atlas, AtlasKey::skin(tex->key), at,
                            {f32(tex->width * unit), f32(tex->height * unit)}, f32(rotation), colour, additive, 0, 0,
                            0, 1, 1);
    }
    Point at(double dx, double dy) const {
        return {f32(space_.centre.x + dx * space_.k), f32(space_.centre.y + dy * space_.k)};
    }
    // An image whose top-left corner is at the given point of the spinner space.
    Point centre_from_top_left(const skin::SkinTexture& tex, double left, double top) const {
        const double unit = 0.625 * space_.k / tex.scale;
        return {f32(space_.centre.x + left * space_.k + tex.width * unit / 2),
                f32(space_.centre.y + top * space_.k + tex.height * unit / 2)};
    }

    void newer_layout() {
        // The body grows from 0.8 to 1 with progress, quickly at first: half way through it is
        // already at 0.8 + 0.2 × 0.75 = 0.95.
        const double f = 0.8 + 0.2 * (1.0 - (1.0 - p_) * (1.0 - p_));
        double glow_alpha = a_ * nan_min(p_, 1.0);
        if (spinner_.judgement.result != pellory::not_judged && pellory::is_hit(spinner_.judgement.result))
            glow_alpha *= 1.0 - fade_progress(t_, spinner_.judgement.time, 300.0);
        // A flash of the glow at each change of the bonus total: q falls from 1 to 0 over 200 ms,
        // taking the colour from white back to blue (3, 151, 255).
        const double q = anim_.bonus_state == bonus_none ? 0.0 : 1.0 - fade_progress(t_, anim_.bonus_time, 200.0);
        const Colour glow{f32(3.0 / 255 + q * 252.0 / 255), f32(151.0 / 255 + q * 104.0 / 255), 1, f32(glow_alpha)};
        image(cache_.spinner_glow, space_.centre, f, 0, glow, true);
        // The layers turn at different speeds. For a shown angle of 360 degrees, a skin with the
        // second middle image turns that by 360, the top by 180 and the bottom by 60; without it
        // the top turns by 360 and the bottom by 120.
        const double r = cache_.spinner_middle2 ? anim_.shown_angle / 2 : anim_.shown_angle;
        const Colour plain = with_alpha(white, a_);
        image(cache_.spinner_bottom, space_.centre, f, r / 3, plain, false);
        image(cache_.spinner_top, space_.centre, f, r, plain, false);
        image(cache_.spinner_middle2, space_.centre, f, anim_.shown_angle, plain, false);
        // The middle turns red as the spinner's time runs out.
        image(cache_.spinner_middle, space_.centre, f, 0, {1, f32(1 - x_), f32(1 - x_), f32(a_)}, false);
    }

    void older_layout() {
        const Colour bg = cache_.spinner_background_colour;
        image(cache_.spinner_background, space_.centre, 1, 0, {bg.r, bg.g, bg.b, f32(bg.a * a_)}, false);
        if (const auto& metre = cache_.spinner_metre) {
            // The metre fills from the bottom: only the part below the cut line is drawn, in place.
            const int bars = spinner_metre_bars(t_, p_ * 100.0, cache_.spinner_blink);
            // The cut is measured in image units from the metre's top. With 4 bars it is 692 × 0.6
            // = 415.2, so a metre 692 units high shows its lowest 276.8 units.
            const double cut = 692.0 * (1.0 - bars / 10.0);
            const double units_high = metre->height / metre->scale;
            const double unit = 0.625 * space_.k;
            const double part = (units_high - cut) * unit;
            // With no bars the cut can lie at or below the image's bottom edge, which makes the
            // part zero or negative; slivers of half a pixel or less are skipped too.
            if (part > 0.5 && units_high > 0) {
                const double width = metre->width / metre->scale * unit;
                const double top = space_.centre.y - 211.0 * space_.k + cut * unit;
                // The texture starts at the same fraction of its height as the cut, so the visible
                // part keeps its proportions and its place while bars are added above it.
                frame_.batch.sprite(frame_.inputs.atlas, AtlasKey::skin(metre->key),
                                    {f32(space_.centre.x - 320.0 * space_.k + width / 2), f32(top + part / 2)},
                                    {f32(width), f32(part)}, 0, with_alpha(white, a_), false, 0, 0,
                                    f32(cut / units_high), 1, 1);
            }
        }
        image(cache_.spinner_circle, space_.centre, 1, anim_.shown_angle, with_alpha(white, a_), false);
    }

    void common_parts() {
        const Colour plain = with_alpha(white, a_);
        // The approach circle closes in over the spinner's time.
        const double s = 1.86 - 1.76 * x_;
        if (const auto& ac = cache_.spinner_approachcircle) {
            image(ac, space_.centre, s, 0, plain, false);
            if (spinner_debug()) {
                const std::string line = fmt::format(
                    "SPINNER obj={} t={} start={} end={} dur={} s={:.3f} alpha={:.2f} tex={}x{} adjust={}\n",
                    spinner_.index, t_, spinner_.start_time, spinner_.end_time, spinner_.duration, s, a_, ac->width,
                    ac->height, ac->scale);
                std::fputs(line.c_str(), stderr);
            }
        }

        // The rpm panel slides up as the spinner fades in.
        const double xs = fade_progress(t_, spinner_.start_time - spinner_.fade_in, spinner_.fade_in);
        // Eased out: 1 is 50 units below the resting place and 0 is at rest. Half way through the
        // fade-in it is 0.25, leaving 12.5 units. The panel and its digits share this value so
        // that they move together.
        const double slide = 1.0 - xs * (2.0 - xs);
        if (const auto& rpm = cache_.spinner_rpm)
            image(rpm, centre_from_top_left(*rpm, -87.0, 205.0 + 50.0 * slide), 1, 0, plain, false);
        if (cache_.score_font) draw_rpm_digits(*cache_.score_font, slide);

        if (const auto& spin = cache_.spinner_spin; spin && t_ < spinner_.end_time) {
            // The closing fade takes the last 400 ms, or the whole duration of a shorter spinner,
            // so it never begins before the start time.
            const double d = nan_min(spinner_.duration, 400.0);
            const double alpha = a_ * fade_progress(t_, spinner_.start_time - spinner_.fade_in / 2, spinner_.fade_in / 2) *
                                 (1.0 - fade_progress(t_, spinner_.end_time - d, d));
            if (alpha > spinner_min_alpha) image(spin, at(0, 124), 1, 0, with_alpha(white, alpha), false);
        }

        if (const auto& clear = cache_.spinner_clear; clear && anim_.completed) {
            const double c = anim_.completed_time;
            // The message stays until the spinner's end. If completion comes only at or after the
            // end, this equals the completion time and the test below never passes, so no message
            // is drawn.
            const double until = nan_max(spinner_.end_time, c);
            const double y = fade_progress(t_, c, 400.0);
            const double alpha = a_ * y * (2.0 - y) * (1.0 - fade_progress(t_, until - 50.0, 50.0));
            if (t_ < until && alpha > spinner_min_alpha) {
                const double z = fade_progress(t_, c, 240.0);
                // It drops in from double size to 0.8 over 240 ms, then settles at 1 over the next
                // 160 ms. Both pieces give 0.8 where they meet, so there is no jump.
                const double scale = t_ < c + 240.0 ? 2.0 - 1.2 * z * (2.0 - z)
                                                    : 0.8 + 0.2 * fade_progress(t_, c + 240.0, 160.0);
                image(clear, at(0, -96), scale, 0, with_alpha(white, alpha), false);
            }
        }

        if (cache_.score_font) {
            if (const auto bonus = skin_spinner_bonus(anim_, t_))
                draw_bonus_digits(*cache_.score_font, *bonus);
        }
    }

    // The rpm in the score digits, its run ending 80 units right of the centre.
    void draw_rpm_digits(const DigitFont& font, double slide) {
        // The first digit image present stands for the height of the whole run; with none the
        // height stays 0. A scale that is not positive is taken as 1 to keep the division valid.
        double digit_height = 0;
        for (const OptionalTexture& d : font.digits) {
            if (!d) continue;
            digit_height = d->height / (d->scale > 0 ? d->scale : 1.0f);
            break;
        }
        const std::string rpm = std::to_string(lumo::saturating_cast<std::int64_t>(anim_.rpm));
        const Point anchor{f32(space_.centre.x + 80.0 * space_.k),
                           f32(space_.centre.y + (208.0 + 50.0 * slide) * space_.k + 0.28125 * digit_height)};
        draw_skin_number(frame_.batch, frame_.inputs.atlas, font, rpm, anchor, f32(0.5625 * space_.k),
                         with_alpha(white, a_), NumberAlign::Right);
    }
    void draw_bonus_digits(const DigitFont& font, const SpinnerBonusLook& look) {
        // The digits' own fade is multiplied by the spinner's alpha, so they also disappear with a
        // spinner that is fading out.
        draw_skin_number(frame_.batch, frame_.inputs.atlas, font, std::to_string(anim_.bonus_shown), at(0, 88),
                         f32(look.scale * space_.k), with_alpha(white, look.alpha * a_));
    }

    FrameContext& frame_;
    const SkinDrawCache& cache_;
    const GameObject& spinner_;
    const SpinnerAnim& anim_;
    // Raw progress, 0 to 1, as given by spinner_progress.
    double p_;
    // The spinner's alpha for this frame, a factor in everything drawn here.
    double a_;
    SkinSpace space_;
    double t_;
    // The elapsed share of the spinner's time, independent of how far it has been spun.
    double x_;
};

void draw_builtin_spinner(FrameContext& frame, const GameObject& spinner, const SpinnerAnim& anim, double p,
                          double a) {
    DrawBatch& batch = frame.batch;
    const double t = frame.t;
    const double u = frame.scene.placement.osu_scale;
    const Point centre = frame.scene.placement.centre;
    const SpinnerIntro intro = spinner_intro(spinner, t);
    const SpinnerJudgedScale judged = spinner_judged_scale(spinner, intro.disc, t);
    const double S = judged.scale;
    // The disc size is 0 for the first half of the preempt time, so nothing at all is drawn then,
    // hub and texts included.
    if (!(S > 0.001)) return;

    const double appear = spinner.start_time - spinner.preempt;
    const double drift_from = appear + spinner.preempt / 2;
    // A slow turn that goes on without any spinning, one degree for every 80 ms of duration in
    // total: a 4000 ms spinner drifts 50 degrees, from the middle of the preempt time to its end.
    const double drift = spinner.duration / 80.0 * fade_progress(t, drift_from, spinner.end_time - drift_from);
    const double theta = judged.extra_degrees + drift + anim.shown_angle;

    double glow = 0.2 + 0.2 * anim.completion_glow;
    if (anim.spin_mark) {
        const double e = t - anim.spin_mark_time;
        // Each whole spin after completion adds a pulse: up by almost 0.2 within 60 ms, then back
        // to nothing over 250 ms. The second piece starts at 0.2, so the two join without a
        // visible step.
        glow += e < 60.0 ? 0.2 * (1.0 - std::exp2(-10.0 * fade_progress(e, 0, 60.0)))
                         : 0.2 - 0.2 * (1.0 + std::pow(fade_progress(e, 60.0, 250.0) - 1.0, 5.0));
    }

    // The shown progress heads for 0.1 + 0.88 × progress, so the glow is small but present at no
    // progress and stops just inside the sweep's radius of 184 when complete.
    const double rg = anim.progress_shown * 184.0 * u * S;
    if (rg > 2.0) {
        batch.glow(centre, f32(rg), with_alpha(pink, 0.45 * glow * a));
        batch.disc(centre, f32(rg), with_alpha(pink, 0.1 * glow * a), with_alpha(pink, 0.1 * glow * a), true);
    }

    constexpr double deg = std::numbers::pi / 180.0;
    const Colour blade = with_alpha(white, 0.85 * a);
    for (int i = 0; i < 25; ++i) {
        const double f = i / 25.0;
        // The angle is measured from straight below the centre and theta is subtracted here but
        // added to psi below. Each mark therefore moves round the circle and turns by the same
        // amount, keeping a constant tilt of 30 degrees to its radius.
        const double phi = 2.0 * std::numbers::pi * f - theta * deg;
        const Point q{f32(centre.x + 144.0 * u * S * std::sin(phi)), f32(centre.y + 144.0 * u * S * std::cos(phi))};
        const double psi = (-360.0 * f - 120.0 + theta) * deg;
        const Point half{f32(15.0 * u * std::cos(psi)), f32(15.0 * u * std::sin(psi))};
        batch.line(q - half, q + half, f32(2.5 * u), blade, blade, false);
    }

    // Half of each arc's span in degrees. The value eases from 0.31 to 0.5 on completion, so the
    // half span goes from 55.8 to 90 and the two opposite arcs close into a full circle.
    const double h = anim.sweep[0] * 180.0;
    const Colour sweep = with_alpha(white, 0.9 * a);
    const float sweep_r = f32(184.0 * u * S), sweep_w = f32(192.0 * u * anim.sweep[1] * S);
    batch.arc(centre, sweep_r, sweep_w, f32(-90.0 - h), f32(-90.0 + h), sweep, false);
    batch.arc(centre, sweep_r, sweep_w, f32(90.0 - h), f32(90.0 + h), sweep, false);

    const double band = 23.04 * u * S;
    const float band_r = f32(192.0 * u * S - band / 2);
    // Two faint brackets of 54 degrees mark the room the progress arcs can fill. They go at
    // completion, when the arcs' opacity and span ease to zero as well.
    if (p < 1.0) {
        const Colour bracket = with_alpha(white, 0.25 * a);
        batch.arc(centre, band_r, f32(band), 153, 207, bracket, false);
        batch.arc(centre, band_r, f32(band), -27, 27, bracket, false);
    }
    const double opacity = anim.progress_arc[0], span = anim.progress_arc[1];
    if (span * 360.0 > 0.5 && opacity > 0.01) {
        // The span settles at 0.15 × progress, so half progress gives 13.5 degrees to each side,
        // half of the bracket's 27. Changing either number alone would break the match.
        const double h2 = span * 180.0;
        const Colour arc = with_alpha(white, 0.9 * opacity * a);
        batch.arc(centre, band_r, f32(band), f32(180.0 - h2), f32(180.0 + h2), arc, false);
        batch.arc(centre, band_r, f32(band), f32(-h2), f32(h2), arc, false);
        const Colour light{171.0f / 255, 1, 1, f32(0.4 * opacity * a * 180.0 / 255.0)};
        batch.arc(centre, band_r, f32(2.4 * band), f32(180.0 - h2), f32(180.0 + h2), light, true);
        batch.arc(centre, band_r, f32(2.4 * band), f32(-h2), f32(h2), light, true);
    }

    // The hub shrinks from 80 to 40 units as the completion glow rises. It scales with the intro's
    // hub size and not with S, so the judgement's grow or shrink leaves it alone.
    const double rh = (80.0 - 40.0 * anim.completion_glow) * u * intro.hub;
    if (rh > 1.0) {
        const Colour hub = with_alpha(white, a);
        batch.ring(centre, f32(0.4 * rh), f32(10.0 * u * intro.hub), hub, hub, false);
        batch.ring(centre, f32(0.5 * rh), f32(3.0 * u * intro.hub), hub, hub, false);
    }

    // The texts wait until the spinning flag has been set once, then fade in from that moment.
    if (!anim.flag_seen) return;
    const TextureAtlas& atlas = frame.inputs.atlas;
    const double at = a * fade_progress(t, anim.flag_seen_time, spinner.fade_in);
    const std::string rpm = std::to_string(lumo::saturating_cast<std::int64_t>(anim.rpm));
    batch.text(atlas, atlas.font(FontFace::Exo2SemiBold), rpm, {centre.x, f32(centre.y + 60.0 * u)}, f32(28.0 * u),
               with_alpha(white, at), 0, false);
    batch.text(atlas, atlas.font(FontFace::Exo2SemiBold), "SPINS PER MINUTE", {centre.x, f32(centre.y + 90.0 * u)},
               f32(16.0 * u), with_alpha(white, 0.8 * at), f32(2.0 * u), false);
    if (const auto bonus = builtin_spinner_bonus(anim, t)) {
        const std::string text = bonus->max ? std::string("MAX") : std::to_string(anim.bonus_shown);
        batch.text(atlas, atlas.font(FontFace::Exo2Bold), text, {centre.x, f32(centre.y - 100.0 * u)},
                   f32(28.0 * u * bonus->size_factor), with_alpha(pink, a * bonus->fade), 0, false);
    }
}

} // namespace

void draw_spinners(FrameContext& frame) {
    if (!frame.objects_drawable) return;
    Scene& scene = frame.scene;
    const auto& objects = frame.model.objects;
    // Decides both the drawing used and whether spinner_alpha applies the fade-in; the built-in
    // drawing grows in through its intro instead.
    const bool skin_folder = scene.skin_cache.has_value();
    for (const pellory::SnapshotSpinner& state : frame.snapshot.spinners) {
        // The snapshot names its spinners by index into the model's objects, so the index and the
        // object's kind are checked before use.
        if (state.object >= objects.size()) continue;
        const GameObject& spinner = objects[state.object];
        if (spinner.kind != ObjectKind::Spinner) continue;
        const auto alpha = spinner_alpha(spinner, frame.t, skin_folder, scene.hidden);
        if (!alpha) continue;
        // The record is kept by object index from frame to frame, which the smoothing and the time
        // marks depend on. It is reached only for a shown spinner, so a hidden one gets no update.
        SpinnerAnim& anim = scene.spinner_anims[state.object];
        update_spinner_anim(anim, spinner, state, frame.model.spinner_bonus_marks, frame.smoothing, frame.t);
        // The drawers get this unsmoothed value as well as the record, so tests such as p < 1
        // switch in the very frame of completion.
        const double p = spinner_progress(spinner, state);
        if (skin_folder) {
            SkinSpinner(frame, *scene.skin_cache, spinner, anim, p, *alpha).draw();
        } else {
            draw_builtin_spinner(frame, spinner, anim, p, *alpha);
        }
        ++scene.counts.spinners;
    }
}

} // namespace quillon::scene
