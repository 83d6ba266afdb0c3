// lumo-inspect play FILE [--mods BITS]: the automatic play of a beatmap, judged.

#include "pellory/judge.hpp"
#include "quillon/autoplay.hpp"
#include "quillon/pp/compute.hpp"
#include "tarnwick/beatmap.hpp"
#include "tarnwick/mod_difficulty.hpp"
#include "tarnwick/process.hpp"
#include "tools/lumo-inspect/command.hpp"

#include <chrono>
#include <cmath>
#include <iterator>
#include <string_view>

namespace {

using inspect::Json;
using inspect::number;

// One half of the performance summary: total, aim, speed, accuracy, flashlight, reading.
Json breakdown(const quillon::pp::PerformanceSummary& summary, std::size_t first) {
    // The order must match the layout of the summary, which holds two runs of these six values.
    // With first = 6, "aim" is read from summary[7].
    static constexpr const char* names[] = {"total", "aim", "speed", "accuracy", "flashlight", "reading"};
    Json out = Json::object();
    for (std::size_t i = 0; i < std::size(names); ++i) out[names[i]] = number(summary[first + i]);
    return out;
}

// Star rating, the calculator's max combo and the pp of the play; null throughout when the
// calculator refuses the map.
void add_performance(Json& doc, std::string_view text, tarnwick::Mods mods, const pellory::Judge& judge) {
    // Needs a judge whose run has finished, since it rates the play as judged. The beatmap goes in
    // as its source text, not as the processed map, which the judge has taken over.
    auto rating = quillon::pp::rate_judged_play(text, mods, judge);
    if (!rating) {
        // Sets the same five keys as the successful path below, so the document has one shape
        // either way. A key added there belongs in this list too.
        for (const char* key : {"stars", "max_combo_possible", "pp", "perfect_pp", "pp_breakdown"}) doc[key] = nullptr;
        return;
    }
    // Copied out first because the next statement moves the rating away.
    const std::uint32_t max_combo = rating->difficulty.max_combo;
    const quillon::pp::PlayPerformance pp = quillon::pp::play_performance(std::move(*rating));
    doc["stars"] = number(pp.star_rating);
    doc["max_combo_possible"] = max_combo;
    doc["pp"] = number(pp.final_pp);
    doc["perfect_pp"] = number(pp.perfect_pp);
    // The summary's first six slots are the achieved play and the next six the perfect one, hence
    // the offsets 0 and 6.
    doc["pp_breakdown"] = {{"achieved", breakdown(pp.summary, 0)}, {"perfect", breakdown(pp.summary, 6)}};
}

// The mods the play honours: Easy, Hidden, Hard Rock, Double Time, Half Time, Nightcore.
constexpr tarnwick::Mods honoured_mods = 0x35a;

// Declared ahead of its body so that the registration can stand before it.
int run_play(inspect::Args args);
const inspect::Registration play_registration("play", "FILE [--mods BITS]", run_play);

int run_play(inspect::Args args) {
    const auto parsed = inspect::file_and_mods(args, "play");
    // The error is itself the exit code to return, so no message is added here.
    if (!parsed) return parsed.error();
    const auto& file = parsed->file;
    const tarnwick::Mods mods = parsed->mods;

    std::string text;
    std::string error;
    if (!inspect::read_file(file, text, error)) return inspect::fail(error);
    // Timing starts after the file is read and stops once the judge has run: elapsed_ms covers
    // parsing, processing, autoplay and judging, but neither the disk read nor the performance
    // calculation.
    const auto started = std::chrono::steady_clock::now();
    auto map = tarnwick::parse_beatmap(text);
    if (!map) return inspect::fail(map.error().message());
    // Bits outside the mask are dropped, not refused: --mods 25 (16 + 8 + 1) becomes 24, leaving
    // Hidden and Hard Rock.
    const auto settings = tarnwick::check_replay_mods(mods & honoured_mods);
    auto processed = tarnwick::process_under_mods(*map, settings);
    if (!processed) return inspect::fail(processed.error().message());
    // The first object's preempt serves the whole autoplay. An empty map has no front element to
    // read, so it gets 0. This and the frames must be computed before the processed map is moved
    // into the judge below.
    const double preempt = processed->hit_objects.empty() ? 0.0 : processed->hit_objects.front().preempt;
    const auto frames = quillon::autoplay::generate(processed->hit_objects, preempt);
    auto judge = pellory::Judge::create(std::move(*processed), settings);
    if (!judge) return inspect::fail(judge.error().message());
    // Everything reported below is read from the judge after this run.
    if (auto ran = judge->run(frames); !ran) return inspect::fail(ran.error().message());
    const double elapsed_ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();

    const auto& score = judge->score;
    Json doc;
    doc["objects"] = judge->objects.size();
    doc["frames"] = frames.size();
    doc["snapshots"] = judge->snapshots.size();
    doc["clock_rate"] = judge->clock_rate;
    doc["score"] = score.standardised();
    doc["classic_score"] = score.classic_score();
    doc["accuracy"] = number(score.accuracy());
    doc["max_combo"] = score.max_combo;
    doc["max_possible_combo"] = score.max_possible_combo;
    Json counts = Json::object();
    for (const auto& [result, count] : score.counts) counts[std::string(pellory::name(result))] = count;
    doc["counts"] = std::move(counts);
    const auto ur = score.unstable_rate();
    doc["unstable_rate"] = ur ? number(*ur) : Json(nullptr);
    const auto& health = judge->health;
    // Health is sampled at the last checkpoint, or at the end of the drain when no checkpoint was
    // recorded.
    const double last_time = health.checkpoints.empty() ? health.drain_end : health.checkpoints.back().time;
    doc["health_end"] = number(health.health_at(last_time));
    doc["failed"] = health.failed;
    doc["events"] = judge->events.size();
    // Passes the same masked mods as the play used, so the rating and the judged play describe the
    // same settings.
    add_performance(doc, text, mods & honoured_mods, *judge);

    // Per object: the whole judgement, and when the object was hit (its circle, head or spinner
    // judgement).
    std::vector<double> hit_time(judge->objects.size(), std::nan(""));
    for (const auto& e : judge->events) {
        // Events with other labels are skipped, so a slider is timed by its head alone. An object
        // with no matching event keeps its NaN.
        if (e.label == "circle" || e.label == "head" || e.label == "spinner") hit_time[e.object] = e.time;
    }
    Json judgements = Json::array();
    for (std::size_t i = 0; i < judge->objects.size(); ++i) {
        // States run parallel to objects, by index. The raw value may be the not_judged marker,
        // which is no HitResult, so it is compared before the cast and printed as null.
        const auto result = judge->states[i].result;
        judgements.push_back(
            {{"object", i},
             {"result", result == pellory::not_judged ? Json(nullptr)
                                                      : Json(std::string(pellory::name(static_cast<pellory::HitResult>(result))))},
             {"time", number(hit_time[i])}});
    }
    doc["judgements"] = std::move(judgements);
    doc["elapsed_ms"] = elapsed_ms;
    return inspect::print(doc);
}

} // namespace
