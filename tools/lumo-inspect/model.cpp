// lumo-inspect model FILE [--mods BITS] [--at MS]...: the played game model's summary and the
// snapshot at each asked time.

#include "platform/sys/bisect.hpp"
#include "platform/sys/num.hpp"
#include "quillon/game/game_model.hpp"
#include "tools/lumo-inspect/command.hpp"

#include <charconv>
#include <optional>
#include <string>
#include <vector>

namespace {

using inspect::Json;
using inspect::number;
using quillon::GameModel;

// JSON has no NaN or infinity; such values print as null.
// The results panel's grade rule.
std::string_view grade(const GameModel& model) {
    // Only the Miss entry matters. A count of zero or no entry at all both mean nothing was
    // missed.
    bool missed = false;
    for (const auto& [result, count] : model.result_counts) {
        if (result == pellory::to_byte(pellory::HitResult::Miss)) {
            missed = count > 0;
            break;
        }
    }
    // A miss caps the grade at A: accuracy 0.96 gives S without one and A with one, while 0.93 is
    // A and 0.85 is B either way. SS needs exactly 1.0. A NaN accuracy fails each comparison and
    // stays D.
    const double a = model.accuracy;
    std::string_view g = "D";
    if (a == 1.0) g = missed ? "A" : "SS";
    else if (a >= 0.95) g = missed ? "A" : "S";
    else if (a >= 0.9) g = "A";
    else if (a >= 0.8) g = "B";
    else if (a >= 0.7) g = "C";
    // At most one of these two lines applies, since "SilverSS" no longer equals "S". Grades from A
    // down have no silver form.
    if (model.hidden && g == "SS") g = "SilverSS";
    if (model.hidden && g == "S") g = "SilverS";
    return g;
}

Json summary(const GameModel& m) {
    Json doc;
    doc["title"] = m.metadata.title;
    doc["artist"] = m.metadata.artist;
    doc["version"] = m.metadata.version;
    doc["creator"] = m.metadata.creator;
    doc["clock_rate"] = number(m.clock_rate);
    std::size_t circles = 0, sliders = 0, spinners = 0;
    for (const auto& o : m.objects) {
        // Each comparison adds 0 or 1. An object of some other kind would show up only in the
        // total.
        circles += o.kind == quillon::ObjectKind::Circle;
        sliders += o.kind == quillon::ObjectKind::Slider;
        spinners += o.kind == quillon::ObjectKind::Spinner;
    }
    doc["objects"] = {{"total", m.objects.size()}, {"circles", circles}, {"sliders", sliders}, {"spinners", spinners}};
    Json grid;
    grid["count"] = m.snapshots.size();
    // front() and back() are not allowed on an empty list, so the ends print as null then.
    grid["first"] = m.snapshots.empty() ? Json(nullptr) : number(m.snapshots.front().time);
    grid["last"] = m.snapshots.empty() ? Json(nullptr) : number(m.snapshots.back().time);
    // The step is the gap between the first two snapshots alone, so it describes the whole grid
    // only when the spacing is even; fewer than two snapshots have no gap.
    grid["step"] = m.snapshots.size() < 2 ? Json(nullptr) : number(m.snapshots[1].time - m.snapshots[0].time);
    doc["snapshots"] = std::move(grid);
    doc["standardised_score"] = m.standardised_score;
    doc["classic_score"] = m.classic_score;
    doc["accuracy"] = number(m.accuracy);
    doc["max_combo"] = m.max_combo;
    doc["max_possible_combo"] = m.max_possible_combo;
    doc["grade"] = grade(m);
    doc["star_rating"] = number(m.star_rating);
    doc["final_pp"] = number(m.final_pp);
    doc["perfect_pp"] = number(m.perfect_pp);
    // A plain list of numbers becomes a JSON array, in the order great, ok, meh.
    doc["hit_windows"] = {number(m.great_window), number(m.ok_window), number(m.meh_window)};
    doc["timelines"] = {{"score", m.score_timeline.size()},
                        {"hit_errors", m.hit_errors.size()},
                        {"judgement_marks", m.judgement_marks.size()},
                        {"judgement_records", m.judgement_records.size()},
                        {"key_press_counts", m.key_press_counts.size()},
                        {"miss_times", m.miss_times.size()},
                        {"health_checkpoints", m.health.checkpoints.size()},
                        {"spinner_bonus_marks", m.spinner_bonus_marks.size()},
                        {"spinner_max_marks", m.spinner_max_marks.size()},
                        {"pp", m.pp_timeline.size()},
                        {"aim_curve", m.aim_curve.size()},
                        {"speed_curve", m.speed_curve.size()},
                        {"reading_curve", m.reading_curve.size()}};
    return doc;
}

// Combines three sources for one time: the model's snapshot for cursor, keys, sliders and
// spinners, the score timeline for combo, scores and accuracy, and the object list for what is
// visible.
Json snapshot_json(const GameModel& m, double t) {
    Json out;
    out["time"] = number(t);
    const auto snapshot = m.snapshot_at(t);
    // Without a snapshot the entry holds only the time and a null, so a reader must check
    // "snapshot" before looking for the other keys.
    if (!snapshot) {
        out["snapshot"] = nullptr;
        return out;
    }
    out["cursor"] = {number(snapshot->cursor.x), number(snapshot->cursor.y)};
    out["keys"] = {snapshot->key1, snapshot->key2, snapshot->flag};
    // The score as it stood after the last judgement at or before t.
    const auto k = lumo::partition_point(std::span<const quillon::ScorePoint>(m.score_timeline),
                                         [t](const quillon::ScorePoint& p) { return t >= p.time; });
    // k counts the points with time <= t, which relies on the timeline being sorted by time. With
    // points at 100, 200 and 300 and t = 200, k is 2 and index 1 is the point at 200. Before the
    // first point k is 0, and a default point stands in so that k - 1 cannot wrap around.
    const quillon::ScorePoint now = k == 0 ? quillon::ScorePoint{} : m.score_timeline[k - 1];
    out["combo"] = now.combo;
    out["standardised_score"] = now.standardised;
    out["classic_score"] = now.classic;
    out["accuracy"] = number(now.accuracy);
    out["health"] = number(m.health.health_at(t));
    Json visible = Json::array();
    for (const auto& o : m.objects) {
        // Both ends are inclusive. An object with start and end at 1000 and a preempt of 600 is
        // listed from 400 to 1400.
        if (o.start_time - o.preempt <= t && t <= o.end_time + 400.0) visible.push_back(o.index);
    }
    out["visible_objects"] = std::move(visible);
    Json sliders = Json::array();
    for (const auto& s : snapshot->sliders) sliders.push_back({{"object", s.object}, {"tracking", s.tracking}});
    out["sliders"] = std::move(sliders);
    Json spinners = Json::array();
    for (const auto& s : snapshot->spinners) {
        spinners.push_back({{"object", s.object},
                            {"rotation", number(s.rotation)},
                            {"turned", number(s.turned)},
                            {"spinning", s.spinning}});
    }
    out["spinners"] = std::move(spinners);
    return out;
}

// Declared early because the registration below needs the function's address before its body
// appears.
int run_model(inspect::Args args);

const inspect::Registration model_registration("model", "FILE [--mods BITS] [--at MS]...", run_model);

// Reads all arguments first, then loads the model once and uses it for the summary and for each
// asked time.
int run_model(inspect::Args args) {
    // The usage text is looked up in the registered entry, so it is written in one place only.
    const auto usage = [] {
        for (const auto& command : inspect::commands()) {
            if (command.name == "model") return inspect::usage(command);
        }
        return 2;
    };
    std::optional<std::string> file;
    std::uint32_t mods = 0;
    std::vector<double> times;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const auto& a = args[i];
        // An option without a value falls through to the usage, since the file branch refuses
        // names starting with "--".
        if ((a == "--mods" || a == "--at") && i + 1 < args.size()) {
            // The value is taken whatever it begins with, so a negative time is not mistaken for
            // an option.
            const auto& v = args[++i];
            if (a == "--mods") {
                const auto parsed = inspect::parse_mods(v);
                if (!parsed) return inspect::fail("--mods wants a decimal number of mod bits, not " + v);
                mods = *parsed;
            } else {
                const auto parsed = lumo::parse_f64(v);
                if (!parsed) return inspect::fail("--at wants a time in ms, not " + v);
                // Times keep the order they were given in, repeats included, and "at" lists its
                // entries in that order.
                times.push_back(*parsed);
            }
        } else if (!file && !a.starts_with("--")) {
            file = a;
        } else {
            return usage();
        }
    }
    if (!file) return usage();
    // Loading comes after the argument checks, so a mistyped option is reported without waiting
    // for the model.
    const auto model = GameModel::load(*file, mods, false, true);
    if (!model) return inspect::fail(model.error().message());
    Json doc = summary(*model);
    Json at = Json::array();
    for (const double t : times) at.push_back(snapshot_json(*model, t));
    doc["at"] = std::move(at);
    return inspect::print(doc);
}

} // namespace
