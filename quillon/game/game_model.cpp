// Building the game model: the beatmap is parsed, processed under the mods, played by the
// automatic player and judged; then the judge's record of the play is turned into the lists the
// drawers sample by time.

#include "quillon/game/game_model.hpp"

#include "pellory/judge.hpp"
#include "platform/sys/bisect.hpp"
#include "quillon/autoplay.hpp"
#include "quillon/game/beatmap_file.hpp"
#include "quillon/game/event_label.hpp"
#include "quillon/game/performance.hpp"
#include "tarnwick/mod_difficulty.hpp"
#include "tarnwick/process.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <system_error>

namespace quillon {
namespace {

using pellory::HitResult;

// Maps 0 to 255 onto 0 to 1, so 241 becomes about 0.945; alpha is opaque.
Rgba rgba_from(const tarnwick::ComboColour& c) {
    return {c.red / 255.0f, c.green / 255.0f, c.blue / 255.0f, 1.0f};
}

// The later of a running time and the next one; a time that is not a number never replaces one
// that is.
double later(double running, double t) {
    if (std::isnan(t)) return running;
    // std::max returns its first argument when either is NaN, so without this test a running time
    // that starts as NaN would never be replaced.
    if (std::isnan(running)) return t;
    return std::max(running, t);
}

// The automatic player's approach time; not divided by the clock rate.
double autoplay_preempt(float approach_rate) {
    const double ar = std::clamp(static_cast<double>(approach_rate), 0.0, 10.0);
    // Two straight lines meet at 1200 ms for rate 5: rate 3 gives 1440, rate 9 gives 600, and the
    // clamp keeps the result between 450 and 1800.
    return ar < 5.0 ? 1200.0 + (5.0 - ar) * 600.0 / 5.0 : 1200.0 + (ar - 5.0) * -750.0 / 5.0;
}

DisplayMetadata display_metadata(const tarnwick::Beatmap& beatmap) {
    // The unicode title and artist are used only when the plain ones are empty.
    return {beatmap.title.empty() ? beatmap.title_unicode : beatmap.title,
            beatmap.artist.empty() ? beatmap.artist_unicode : beatmap.artist, beatmap.version, beatmap.creator};
}

// The colour list must not be empty, because its size is the divisor of the colour index; build
// passes the map's colours or the six defaults.
GameObject game_object(const tarnwick::HitObject& o, std::size_t index, const std::vector<Rgba>& colours) {
    GameObject g;
    g.index = index;
    g.start_time = o.start_time;
    g.end_time = o.end_time;
    g.position = o.stacked_position();
    g.end_position = o.stacked_end_position();
    g.preempt = o.preempt;
    // The fade lasts 400 ms unless the approach time is under 450: a preempt of 225 gives 200.
    g.fade_in = 400.0 * std::min(o.preempt / 450.0, 1.0);
    g.radius = o.radius;
    g.scale = o.scale;
    // A negative index becomes 0 before the cast, which would otherwise wrap it to a huge value.
    g.combo_index = static_cast<std::uint32_t>(std::max(o.combo_index, 0));
    // The list repeats: with six colours, combo 7 takes colour 1.
    g.colour = colours[g.combo_index % colours.size()];
    g.combo_number = o.index_in_combo + 1;
    g.new_combo = o.new_combo;
    if (const auto* slider = o.slider()) {
        g.kind = ObjectKind::Slider;
        g.path_points = slider->path.calculated_path();
        g.path_length = slider->path.distance();
        g.span_count = slider->span_count;
        g.duration = slider->duration;
        g.parts.reserve(slider->nested.size());
        for (const auto& e : slider->nested) {
            GameObjectPart part;
            part.time = e.time;
            // Path points are relative to the slider's start, so the stacked position set above is
            // added to each part.
            part.position = slider->path.position_at(e.path_progress) + g.position;
            part.span_index = e.span_index;
            part.path_progress = e.path_progress;
            // Relies on both enums giving the same kind the same number.
            part.kind = static_cast<PartKind>(e.kind);
            g.parts.push_back(part);
        }
    } else if (const auto* spinner = o.spinner()) {
        g.kind = ObjectKind::Spinner;
        g.duration = o.end_time - o.start_time;
        g.spins_required = static_cast<double>(spinner->spins_required);
    }
    return g;
}

// Keeps a running mean and sum of squared deviations, so each point holds the statistics of the
// hits up to it without another walk. For errors 10 and 20 the mean goes from 10 to 15, m2 becomes
// (20 - 15) x (20 - 10) = 50, and the unstable rate is sqrt(50 / 2) x 10 = 50.
std::vector<HitErrorPoint> timed_hit_errors(const pellory::ScoreState& score, double clock_rate) {
    std::vector<HitErrorPoint> out;
    double n = 0.0;
    double mean = 0.0;
    double m2 = 0.0;
    double running = std::numeric_limits<double>::quiet_NaN();
    for (const auto& entry : score.results) {
        if (!entry.timed || pellory::is_miss_like(entry.result)) continue;
        n += 1.0;
        // Offsets are in map time; an offset of 15 at clock rate 1.5 is 10 ms of played time.
        const double e = entry.offset / clock_rate;
        const double next_mean = mean + (e - mean) / n;
        // Needs the mean from both before and after this hit, so it must run before mean is
        // overwritten.
        m2 += (e - next_mean) * (e - mean);
        mean = next_mean;
        running = later(running, entry.time);
        out.push_back({running, e, std::sqrt(m2 / n) * 10.0, mean, pellory::to_byte(entry.result)});
    }
    return out;
}

JudgementMark mark_for(const pellory::JudgeEvent& event, Vec2 position, float scale, bool small) {
    return {event.time, position, event.standardised, event.classic, event.accuracy, scale, event.combo,
            pellory::to_byte(event.result), small};
}

// Walks the judge's events: object and part judgements, playfield marks, spinner marks, misses.
void apply_events(GameModel& model, const pellory::Judge& judge) {
    // Events refer to objects by index, so model.objects must already be filled in the judge's
    // order.
    for (const auto& event : judge.events) {
        const auto r = event.result;
        // Missed ticks count as misses here too, but IgnoreMiss does not.
        if (r == HitResult::Miss || r == HitResult::LargeTickMiss || r == HitResult::SmallTickMiss) {
            model.miss_times.push_back(event.time);
        }
        auto& object = model.objects[event.object];
        const Judgement judgement{event.time, pellory::to_byte(r)};
        const auto& label = event.label;
        // A slider's head has its own judgement; the slider's overall one arrives later under
        // "slider" and does not overwrite it.
        if (label == "head") {
            object.head_judgement = judgement;
            model.judgement_marks.push_back(mark_for(event, object.position, object.scale, false));
        } else if (label == "circle" || label == "spinner") {
            object.judgement = judgement;
            model.judgement_marks.push_back(mark_for(event, object.position, object.scale, false));
        } else if (label == "slider") {
            object.judgement = judgement;
            // A finished slider leaves a mark only for this result, drawn small at its end; other
            // results are stored on the object without a mark.
            if (r == HitResult::IgnoreMiss) {
                model.judgement_marks.push_back(mark_for(event, object.end_position, object.scale, true));
            }
        } else if (const auto part = labelled_part(label)) {
            // The number indexes parts directly, so "tick3" judges parts[3]; a number past the end
            // is ignored.
            if (*part < object.parts.size()) {
                object.parts[*part].judged_time = event.time;
                object.parts[*part].result = judgement.result;
            }
        } else if (label == "stick") {
            model.spinner_bonus_marks.push_back({event.object, event.time, r == HitResult::LargeBonus});
        } else if (label == "smax") {
            model.spinner_max_marks.push_back({event.object, event.time});
        }
    }
}

// Adds an entry whenever a key changes state, releases included, but raises a count only on a
// press. Key 1 going down, up and down again gives three entries with counts 1, 1 and 2.
std::vector<KeyPressCount> count_key_presses(std::span<const Snapshot> snapshots) {
    std::vector<KeyPressCount> out;
    bool k1 = false, k2 = false, flag = false;
    std::uint32_t c1 = 0, c2 = 0, cf = 0;
    for (const auto& s : snapshots) {
        if (s.key1 == k1 && s.key2 == k2 && s.flag == flag) continue;
        // Each term is 1 only when the key is down now and was up in the previous state, so the
        // old states must be updated after the counts.
        c1 += s.key1 && !k1;
        c2 += s.key2 && !k2;
        cf += s.flag && !flag;
        k1 = s.key1;
        k2 = s.key2;
        flag = s.flag;
        out.push_back({s.time, c1, c2, cf});
    }
    return out;
}

// Where an event shows on the playfield, for the record of the judgement after it.
Vec2 display_position(const pellory::JudgeEvent& event, const GameObject& object) {
    if (event.label == "slider" || event.label == "tail") return object.end_position;
    if (event.label.starts_with("tick") || event.label.starts_with("repeat")) {
        const std::size_t n = part_number_from_first_digit(event.label);
        // A label without digits reads as part 0, and a number past the parts falls back to the
        // object's own position.
        return n < object.parts.size() ? object.parts[n].position : object.position;
    }
    return object.position;
}

// Pairs each circle or slider-head judgement with the click closest to the object in space, among
// those from the object's appearance until just after the judgement. Model objects must be built
// first, since positions, radii and approach times come from them.
std::vector<JudgementRecord> collect_judgement_records(const GameModel& model, const pellory::Judge& judge) {
    std::vector<JudgementRecord> out;
    if (judge.clicks.empty()) return out;
    std::optional<Vec2> previous;
    for (const auto& event : judge.events) {
        const auto& object = model.objects[event.object];
        if (event.label == "head" || event.label == "circle") {
            const double from = object.start_time - object.preempt;
            // The window reaches 2 ms past the judgement: start 1000, preempt 600 and an event at
            // 1010 give 400 to 1012.
            const double to = event.time + 2.0;
            const pellory::Click* nearest = nullptr;
            float best = 0.0f;
            // The judge records clicks as it plays the time-sorted frames.
            const auto first = lumo::partition_point(std::span<const pellory::Click>(judge.clicks),
                                                     [from](const pellory::Click& c) { return c.time < from; });
            for (std::size_t i = first; i < judge.clicks.size() && judge.clicks[i].time <= to; ++i) {
                const auto& click = judge.clicks[i];
                // The negated test also rejects every click when from is NaN, a case in which the
                // search above starts at index 0.
                if (!(click.time >= from)) continue;
                const float d = tarnwick::distance(object.position, Vec2{click.cursor.x, click.cursor.y});
                // The strict comparison keeps the earlier of two equally distant clicks.
                if (nearest == nullptr || d < best) {
                    nearest = &click;
                    best = d;
                }
            }
            // Without a click in the window there is no record, but the event still becomes the
            // previous position.
            if (nearest != nullptr) {
                out.push_back({event.time, event.offset, object.position, Vec2{nearest->cursor.x, nearest->cursor.y},
                               object.radius, previous, pellory::to_byte(event.result)});
            }
        }
        // Updated after each event of whatever kind, so a record's previous position may be a
        // slider's end or a tick rather than the last circle.
        previous = display_position(event, object);
    }
    return out;
}

// The judge's snapshots, led in from time 0 by snapshots at the same spacing.
std::vector<Snapshot> padded_snapshots(std::vector<Snapshot> judged, double clock_rate) {
    // Snapshots that already start at or before 0 are returned as they are; the negation covers a
    // NaN time as well.
    if (judged.empty() || !(judged.front().time > 0.0)) return judged;
    std::vector<Snapshot> out;
    const double first = judged.front().time;
    {
        // The grid is spaced in played time and snapshots are in map time, so a clock rate of 1.5
        // makes the step half as long again.
        const double step = pellory::grid_step * clock_rate;
        Snapshot lead;
        // The cursor waits where the judged play begins; the other fields of the lead-in keep
        // their defaults.
        lead.cursor = judged.front().cursor;
        // Stopping short of first avoids a duplicate time. With first at 25 and a step of 10, the
        // lead-in is 0, 10 and 20, so the last gap may be shorter.
        for (double t = 0.0; t < first; t += step) {
            lead.time = t;
            out.push_back(lead);
        }
    }
    out.insert(out.end(), std::make_move_iterator(judged.begin()), std::make_move_iterator(judged.end()));
    return out;
}

// Adds up the maximum counts of the results listed as combo steps: 100 Great, 20 LargeTickHit and
// 10 SliderTailHit give 130. Results outside the list add nothing.
std::uint32_t possible_combo(const pellory::ScoreState& score) {
    std::uint64_t sum = 0;
    for (const auto& [result, count] : score.max_counts) {
        switch (result) {
        case HitResult::Miss:
        case HitResult::Meh:
        case HitResult::Ok:
        case HitResult::Good:
        case HitResult::Great:
        case HitResult::Perfect:
        case HitResult::LargeTickMiss:
        case HitResult::LargeTickHit:
        case HitResult::SliderTailHit: sum += count; break;
        default: break;
        }
    }
    // The sum is held in 64 bits and capped before narrowing, and the answer is never below the
    // combo actually reached.
    return std::max<std::uint32_t>(score.max_combo, static_cast<std::uint32_t>(std::min<std::uint64_t>(sum, UINT32_MAX)));
}

ResultCounts to_result_counts(const std::vector<std::pair<HitResult, std::uint32_t>>& counts) {
    ResultCounts out;
    out.reserve(counts.size());
    for (const auto& [result, count] : counts) out.emplace_back(pellory::to_byte(result), count);
    return out;
}

} // namespace

// The local static is initialised once even when several threads build models, and the returned
// reference stays valid until the program ends.
const std::vector<Rgba>& default_combo_colours() {
    static const std::vector<Rgba> colours = {
        rgba_from({241, 116, 0}), rgba_from({0, 241, 53}), rgba_from({0, 82, 241}),
        rgba_from({241, 0, 0}),   rgba_from({232, 235, 0}), rgba_from({92, 0, 241}),
    };
    return colours;
}

DisplayMods display_mods(tarnwick::Mods mods) {
    // The shift binds tighter than the mask, so this tests bit n: 0x48 has bits 3 and 6 and sets
    // hidden and double_time.
    auto bit = [mods](int n) { return (mods >> n & 1u) != 0; };
    DisplayMods d;
    d.no_fail = bit(0);
    d.easy = bit(1);
    d.touch_device = bit(2);
    d.hidden = bit(3);
    d.hard_rock = bit(4);
    d.sudden_death = bit(5);
    d.double_time = bit(6);
    d.half_time = bit(8);
    d.nightcore = bit(9);
    d.flashlight = bit(10);
    d.spun_out = bit(12);
    d.perfect = bit(14);
    d.score_v2 = bit(29);
    // osu!'s 32-bit set has no Classic bit: the flag stays off for every play.
    return d;
}

// Runs the stages in a fixed order, each feeding the next: parse, process, check, generate frames,
// judge, then convert the judge's record. The first failing stage returns its error, and no partly
// filled model gets out.
lumo::Result<GameModel> GameModel::build(std::string_view text, tarnwick::Mods mods, bool force_hidden,
                                         bool with_pp, lumo::sys::StepTimer* steps) {
    auto beatmap = tarnwick::parse_beatmap(text);
    if (!beatmap) return std::unexpected(std::move(beatmap.error()));
    lumo::sys::mark_step(steps, "read");
    // Drops bits the simulation does not honour, so they cannot change the play; the full set in
    // mods is kept for the display flags.
    const tarnwick::Mods honoured = mods & model_mod_mask;
    const auto settings = tarnwick::check_replay_mods(honoured);
    auto processed = tarnwick::process_under_mods(*beatmap, settings);
    if (!processed) return std::unexpected(std::move(processed.error()));
    // Refuse what the judge cannot play before the automatic player walks it.
    if (auto playable = pellory::check_playable(processed->hit_objects); !playable) {
        return std::unexpected(std::move(playable.error()));
    }
    lumo::sys::mark_step(steps, "process");
    // The frames must be generated before the next statement moves the processed map into the
    // judge.
    const auto frames = autoplay::generate(processed->hit_objects, autoplay_preempt(processed->difficulty.approach_rate));
    auto judge = pellory::Judge::create(std::move(*processed), settings);
    if (!judge) return std::unexpected(std::move(judge.error()));
    if (auto run = judge->run(frames); !run) return std::unexpected(std::move(run.error()));

    GameModel model;
    model.metadata = display_metadata(*beatmap);
    model.has_map_colours = !beatmap->combo_colours.empty();
    if (model.has_map_colours) {
        for (const auto& c : beatmap->combo_colours) model.combo_colours.push_back(rgba_from(c));
    } else {
        // Together with the branch above this guarantees a non-empty list, which game_object needs
        // for its modulo.
        model.combo_colours = default_combo_colours();
    }

    model.objects.reserve(judge->objects.size());
    for (std::size_t i = 0; i < judge->objects.size(); ++i) {
        // The loop index becomes the object's index and matches the one that judge events carry.
        model.objects.push_back(game_object(judge->objects[i], i, model.combo_colours));
    }
    model.breaks = judge->breaks;

    model.score_timeline.reserve(judge->events.size());
    double running = std::numeric_limits<double>::quiet_NaN();
    for (const auto& e : judge->events) {
        // Events need not come in time order, so each point takes the latest time so far: 100, 90,
        // 120 become 100, 100, 120. This keeps the timeline sorted for lookups by time.
        running = later(running, e.time);
        model.score_timeline.push_back({running, e.standardised, e.classic, e.accuracy, e.combo});
    }
    model.hit_errors = timed_hit_errors(judge->score, settings.clock_rate);
    apply_events(model, *judge);
    model.health = judge->health;
    // Reads the judge's snapshots, so it must stay ahead of the move into padded_snapshots.
    model.key_press_counts = count_key_presses(judge->snapshots);
    const auto playable = std::find_if(model.objects.begin(), model.objects.end(),
                                       [](const GameObject& o) { return o.kind != ObjectKind::Spinner; });
    // The index is 0 both when the first object is playable and when the map has only spinners or
    // nothing at all.
    model.first_playable_index = playable == model.objects.end() ? 0 : playable->index;
    model.judgement_records = collect_judgement_records(model, *judge);
    // The judge's snapshots are not needed again: performance points read only its events.
    model.snapshots = padded_snapshots(std::move(judge->snapshots), settings.clock_rate);

    const auto& score = judge->score;
    model.standardised_score = score.standardised();
    model.classic_score = score.classic_score();
    model.accuracy = score.accuracy();
    model.result_counts = to_result_counts(score.counts);
    model.max_result_counts = to_result_counts(score.max_counts);
    model.max_combo = score.max_combo;
    model.max_possible_combo = possible_combo(score);

    model.player_name = "osu!";
    model.audio_filename = beatmap->audio_filename;
    model.background = beatmap->background;
    // The parsed map is not read for these lists again, so they are moved rather than copied.
    model.sample_points = std::move(beatmap->sample_points);
    model.hit_samples = std::move(beatmap->hit_samples);
    model.mods = settings;
    // Takes the unmasked mods, so No Fail or Flashlight still shows although the simulation
    // ignores it. The qualifier is needed because the member of the same name hides the function
    // here.
    model.display_mods = quillon::display_mods(mods);
    model.clock_rate = settings.clock_rate;
    model.great_window = judge->great_window;
    model.ok_window = judge->ok_window;
    model.meh_window = judge->meh_window;
    model.nightcore = settings.nightcore;
    model.letterbox_in_breaks = beatmap->letterbox_in_breaks.value_or(false);
    // Forcing Hidden changes only this flag; mods and display_mods still describe the mods that
    // were asked for.
    model.hidden = force_hidden || settings.hidden;

    lumo::sys::mark_step(steps, "game model");
    if (with_pp) {
        // Runs last, on an otherwise complete model, and gets the honoured mods so that it rates
        // the same play that was judged. When skipped, performance stays empty and the star rating
        // and pp values stay NaN.
        fill_performance(model, text, honoured, *judge);
        lumo::sys::mark_step(steps, "pp");
    }
    return model;
}

lumo::Result<GameModel> GameModel::load(const std::filesystem::path& path, tarnwick::Mods mods, bool force_hidden,
                                        bool with_pp, lumo::sys::StepTimer* steps) {
    // The size limit and UTF-8 check apply on this route only; build parses whatever text it is
    // handed.
    auto text = read_beatmap_text(path);
    if (!text) return std::unexpected(std::move(text.error()));
    return build(*text, mods, force_hidden, with_pp, steps);
}

} // namespace quillon
