// The one-shot schedule, the loops and sample loading, on hand-made models and real maps.

#include "quillon/game/game_model.hpp"
#include "quillon/hitsound/default_samples.hpp"
#include "quillon/hitsound/load_sample.hpp"
#include "quillon/hitsound/loops.hpp"
#include "quillon/hitsound/schedule.hpp"
#include "tools/testing/fixtures.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <fmt/format.h>

#include <fstream>
#include <map>

namespace quillon::hitsound {
namespace {

using pellory::HitResult;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

constexpr std::uint8_t byte(HitResult r) { return pellory::to_byte(r); }

// (name, set, index, time) of every event.
std::vector<std::string> summary(const std::vector<HitsoundEvent>& events) {
    // Events without a file of their own end at the time, so a trailing name in an expected string
    // means that the event carries one. Volume is not part of the text.
    std::vector<std::string> out;
    for (const auto& e : events) {
        out.push_back(fmt::format("{} {} {} {}{}", e.sample_name, e.sample_set, e.custom_index, e.time,
                                  e.file_name ? " " + *e.file_name : ""));
    }
    return out;
}

// The object starts, ends and is judged at the same time, so a sound placed at the judgement and
// one placed at the start cannot be told apart here; the slider below separates the two.
GameObject circle(std::uint64_t index, double time, HitResult result) {
    GameObject g;
    g.index = index;
    g.start_time = g.end_time = time;
    g.position = {100, 100};
    g.judgement = {time, byte(result)};
    return g;
}

HitObjectSamples record(std::int64_t bits, HitSample sample = {}) {
    HitObjectSamples r;
    r.hitsound = bits;
    r.sample = std::move(sample);
    return r;
}

TEST(HitsoundSchedule, HitSamplesResolveIndexVolumeAndBanks) {
    const SamplePoint point{0, 3, 70, SampleSet::Soft};
    HitSample own;
    own.normal_set = 2;  // drum; the additions keep the point's set
    // The base sound comes first although no bit asks for it. The additions then follow in the
    // fixed order finish, whistle, clap, so three bits give four samples.
    const auto played = samples_of_hit(whistle_bit | clap_bit | finish_bit, own, point);
    ASSERT_EQ(played.size(), 4U);
    // Only the set comes from the object. Index 3 and volume 70 are the point's, because the
    // object gives neither.
    EXPECT_EQ(played[0], (PlayedSample{std::nullopt, "hitnormal", 3, 70, SampleSet::Drum}));
    EXPECT_EQ(played[1].sample_name, "hitfinish");
    EXPECT_EQ(played[2].sample_name, "hitwhistle");
    EXPECT_EQ(played[3], (PlayedSample{std::nullopt, "hitclap", 3, 70, SampleSet::Soft}));

    HitSample custom;
    custom.file_name = "hit.wav";
    custom.volume = 40;
    custom.addition_set = 1;
    const auto with_file = samples_of_hit(whistle_bit, custom, point);
    // The file belongs to the base sound alone, which then takes index 1 and the Normal set
    // instead of the point's 3 and Soft. The whistle has no file and keeps index 3, but the
    // object's volume of 40 replaces the point's 70 for both.
    EXPECT_EQ(with_file[0], (PlayedSample{std::string("hit.wav"), "hitnormal", 1, 40, SampleSet::Normal}));
    EXPECT_EQ(with_file[1], (PlayedSample{std::nullopt, "hitwhistle", 3, 40, SampleSet::Soft}));

    const std::vector<SamplePoint> points{{100, 1, 50, SampleSet::Drum}, {200, 2, 60, SampleSet::Soft}};
    // A time before the first point still takes that point, and a point applies from its own time
    // on, so 200 already gives index 2. An empty list gives a default point.
    EXPECT_EQ(sample_point_at(points, 50).custom_index, 1);
    EXPECT_EQ(sample_point_at(points, 200).custom_index, 2);
    EXPECT_EQ(sample_point_at({}, 5), SamplePoint{});
}

TEST(HitsoundSchedule, CombosBreakSoundByTheRule) {
    GameModel model;
    // Each run replaces the whole score timeline. Entries lie 10 ms apart from 10 on, and the last
    // field is the combo, so the fourth value of a run stands at 40.
    const auto combo_run = [&](std::vector<std::uint32_t> combos) {
        model.score_timeline.clear();
        double t = 0;
        for (auto c : combos) model.score_timeline.push_back({t += 10, 0, 0, 1, c});
        return summary(build_schedule(model, {}));
    };
    // The combo falls from 3 to 0 at 40, and this first break sounds however short the combo was.
    // The second 0 loses nothing and stays silent.
    EXPECT_THAT(combo_run({1, 2, 3, 0, 0}), ElementsAre("combobreak normal 0 40"));
    // The leading 1, 0 uses up the first break, so that the run up to 20 is judged by the stricter
    // rule for later ones.
    std::vector<std::uint32_t> twenty{1, 0};
    for (std::uint32_t c = 1; c <= 20; ++c) twenty.push_back(c);
    twenty.push_back(0);
    EXPECT_EQ(combo_run(twenty).size(), 1U) << "a later break after 20 is silent";
    // Goes in before the closing 0, so the run now reaches 21 before it breaks.
    twenty.insert(twenty.end() - 1, 21);
    EXPECT_EQ(combo_run(twenty).size(), 2U) << "after 21 it sounds";
    // The first break counts as the first even when out of range.
    model.score_timeline = {{10, 0, 0, 1, 2}, {20, 0, 0, 1, 0}, {30, 0, 0, 1, 5}, {40, 0, 0, 1, 0}};
    // The window leaves out the first break at 20 but holds the one at 40. That one is still a
    // later break, and its combo of 5 is too short, so nothing plays.
    EXPECT_TRUE(collect_events(model, {}, 25, 100).empty());
}

TEST(HitsoundSchedule, ObjectsSlidersAndSpinners) {
    GameModel model;
    model.objects.push_back(circle(0, 1000, HitResult::Great));
    // A missed circle adds no event, which is why the expected list has nothing at 1100.
    model.objects.push_back(circle(1, 1100, HitResult::Miss));

    GameObject slider;
    slider.kind = ObjectKind::Slider;
    slider.index = 2;
    slider.start_time = 2000;
    slider.end_time = 2400;
    // Two spans of 200 ms each put the repeat at 2200 and bring the ball back to the head, hence
    // the equal start and end positions.
    slider.duration = 400;
    slider.span_count = 2;
    slider.position = {10, 0};
    slider.end_position = {10, 0};
    // The head is judged 3 ms late and the body 10 ms before the end. The expected times 2003 and
    // 2390 show that sounds follow the judgement, not the nominal time.
    slider.head_judgement = {2003, byte(HitResult::Great)};
    slider.judgement = {2390, byte(HitResult::IgnoreHit)};
    // The tick at 2100 sounds as a slidertick and the repeat plays hit samples of its own. The
    // tick at 2300 is missed and stays silent.
    slider.parts = {{2100, byte(HitResult::LargeTickHit), 2100, {50, 0}, 0, 0.5, PartKind::Tick},
                    {2200, byte(HitResult::LargeTickHit), 2200, {90, 0}, 0, 1.0, PartKind::Repeat},
                    {2300, byte(HitResult::LargeTickMiss), 2300, {50, 0}, 1, 0.5, PartKind::Tick}};
    model.objects.push_back(slider);

    GameObject spinner;
    spinner.kind = ObjectKind::Spinner;
    spinner.index = 3;
    spinner.start_time = 3000;
    spinner.end_time = 4000;
    model.objects.push_back(spinner);  // never judged: still its bonus sounds
    // Of the two marks only the one flagged true gives a spinnerbonus event; 3600 does not appear
    // in the expected list.
    model.spinner_bonus_marks = {{3, 3500, true}, {3, 3600, false}};
    model.spinner_max_marks = {{3, 3700}};

    // Records are matched to objects by position, one for each, so their order must follow that of
    // model.objects.
    std::vector<HitObjectSamples> records{record(whistle_bit), record(0), record(0), record(0)};
    // One entry per node: head, repeat, tail. The head gets only the base sound, the repeat adds a
    // clap and the tail a finish.
    records[2].node_sounds = {0, clap_bit, finish_bit};
    records[2].node_samples = {HitSample{}, HitSample{}, HitSample{}};
    records[3].sample.file_name = "spin.wav";
    records[3].start_time = 3000;  // the bonus sounds take the point at the record's start
    // The point at the repeat (2000 + 200 + 5) has index 2; the end's (2405) has index 3.
    const std::vector<SamplePoint> points{{0, 1, 100, SampleSet::Normal}, {2205, 2, 80, SampleSet::Soft},
                                          {2405, 3, 60, SampleSet::Drum}, {3000, 4, 50, SampleSet::Normal}};
    const BeatmapSamples samples{points, records};
    // The tail sounds at 2390 yet uses index 3 from the point at 2405, because the point is looked
    // up at the nominal end plus 5 ms. The score timeline is empty, so no combobreak is mixed in.
    EXPECT_THAT(summary(build_schedule(model, samples)),
                ElementsAre("hitnormal normal 1 1000", "hitwhistle normal 1 1000", "hitnormal normal 1 2003",
                            "slidertick normal 1 2100", "hitnormal soft 2 2200", "hitclap soft 2 2200",
                            "hitnormal drum 3 2390", "hitfinish drum 3 2390", "spinnerbonus normal 4 3500 spin.wav",
                            "spinnerbonus-max normal 4 3700 spin.wav"));
    // Three records stand against four objects. Even the first circle, whose record is there,
    // makes no sound.
    EXPECT_TRUE(collect_events(model, {points, std::span(records).first(3)}, -1e9, 1e9).empty())
        << "a count mismatch plays nothing";

    const auto names = custom_sample_names(GameModel{});
    EXPECT_TRUE(names.empty());
}

TEST(HitsoundSchedule, DebugLineIsWrittenPerSlider) {
    GameModel model;
    GameObject slider;
    slider.kind = ObjectKind::Slider;
    slider.index = 0;
    slider.start_time = 1000.4;
    slider.end_time = 2000.4;
    // The debug line shows 1002 for 1002.9, so times there are cut to whole milliseconds, not
    // rounded. The body has no judgement and prints as None.
    slider.head_judgement = {1002.9, byte(HitResult::Great)};
    model.objects.push_back(slider);
    // Object 0 is tracked at 1000.5 and 1016.25 and no longer at 1032. The run ends at that first
    // untracked snapshot, and its times are printed with their fractions.
    model.snapshots = {{{{0, true}}, {}, 1000.5, {}, false, false, false}, {{{0, true}}, {}, 1016.25, {}, false, false, false},
                       {{{0, false}}, {}, 1032, {}, false, false, false}};
    const std::vector<HitObjectSamples> records{record(whistle_bit)};
    ::setenv("HITSOUND_DEBUG", "", 1);
    ::testing::internal::CaptureStderr();
    // The events are dropped; the call is made for what it writes to stderr, so the variable and
    // the capture must both be in place before it.
    collect_events(model, {{}, records}, -1e9, 1e9);
    ::unsetenv("HITSOUND_DEBUG");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "hitsound debug: slider #0 [1000..2000] head=Some((1002, \"Great\")) body=None nested=0 "
              "runs=[(1000.5, 1032.0)] whistle=true\n");
}

TEST(HitsoundLoops, SliderLoopsPanAndGain) {
    GameModel model;
    GameObject slider;
    slider.kind = ObjectKind::Slider;
    slider.start_time = 0;
    slider.end_time = 300;
    slider.duration = 300;
    slider.span_count = 3;
    slider.position = {100, 0};
    // Path points are relative to the position, so the far end lies at 100 + 100 = 200.
    slider.path_points = {{0, 0}, {100, 0}};
    model.objects.push_back(slider);
    // Tracking holds from 0 until the release at 300, which gives both loops the single span 0 to
    // 300.
    for (double t : {0.0, 100.0, 200.0}) model.snapshots.push_back({{{0, true}}, {}, t, {}, false, false, false});
    model.snapshots.push_back({{{0, false}}, {}, 300.0, {}, false, false, false});
    std::vector<HitObjectSamples> records{record(whistle_bit)};
    // Reaches only the whistle loop, as an addition: it reports the drum set.
    records[0].sample.addition_set = 2;
    records[0].sample.volume = 3;
    const auto loops = build_loops(model, {{}, records});
    ASSERT_EQ(loops.size(), 2U);
    EXPECT_EQ(loops[0].sample_name, "sliderslide");
    EXPECT_EQ(loops[1].sample_name, "sliderwhistle");
    EXPECT_EQ(loops[1].sample_set, "drum");
    EXPECT_EQ(loops[0].spans, loops[1].spans);
    EXPECT_THAT(loops[0].spans, ElementsAre(std::pair(0.0, 300.0)));
    const auto end = loop_params(loops[0], 0, 300, true, model);
    // A volume of 3 would be 0.03; the result is held at a floor of 0.05.
    EXPECT_DOUBLE_EQ(end.volume, 0.05);
    // Slider loops keep their rate even with the flag set that lets a spinner loop change pitch.
    EXPECT_EQ(end.rate, 1.0);
    EXPECT_FLOAT_EQ(end.x, 200.0f) << "odd span count: the end";
    // The loop was built with three spans and is not rebuilt, so the new result shows that
    // loop_params reads the span count from the model at each call.
    model.objects[0].span_count = 2;
    EXPECT_FLOAT_EQ(loop_params(loops[0], 0, 300, true, model).x, 100.0f) << "even: back at the head";
}

TEST(HitsoundLoops, SpinnerSpansFadeAndPitch) {
    GameModel model;
    GameObject spinner;
    spinner.kind = ObjectKind::Spinner;
    spinner.start_time = 0;
    spinner.end_time = 2000;
    spinner.spins_required = 2;
    model.objects.push_back(spinner);
    // Spinning 0..200, a still gap of 80 ms (joined), spinning again, a gap of 150 ms, spinning.
    float turned = 0;
    // The rotation is a running total, so a turn of 0 repeats the last value and also clears the
    // spinning flag.
    const auto at = [&](double t, float turn) {
        turned += turn;
        model.snapshots.push_back({{}, {{0, 0, turned, turn > 0}}, t, {}, false, false, false});
    };
    for (double t = 0; t <= 200; t += 20) at(t, 10);
    at(280, 0);
    for (double t = 300; t <= 500; t += 20) at(t, 10);
    at(520, 0);
    at(650, 0);
    for (double t = 670; t <= 900; t += 20) at(t, 10);
    at(1000, 0);
    const std::vector<HitObjectSamples> records{record(0)};
    const auto loops = build_loops(model, {{}, records});
    ASSERT_EQ(loops.size(), 1U);
    // The still snapshot at 280 does not split the first span, while the 150 ms from 520 to 670
    // do. A span lasts until the first still snapshot, so the last one ends at 1000 although the
    // last turn is at 890.
    EXPECT_THAT(loops[0].spans, ElementsAre(std::pair(20.0, 520.0), std::pair(670.0, 1000.0)));

    // The 0 picks the first span, 20 to 520, even for times in the second. The values fit a
    // fade-in of 300 ms, (170 - 20) / 300 = 0.5, and a fade-out of 240 ms after the end, (640 -
    // 520) / 240 = 0.5.
    const auto gain = [&](double t) { return loop_params(loops[0], 0, t, true, model).volume; };
    EXPECT_DOUBLE_EQ(gain(20), 0.0);
    EXPECT_DOUBLE_EQ(gain(170), 0.5);
    EXPECT_DOUBLE_EQ(gain(400), 1.0);
    EXPECT_DOUBLE_EQ(gain(640), 0.5);
    EXPECT_DOUBLE_EQ(gain(760), 0.0);

    // Works on a copy of the loop whose source holds a single rotation sample, so the spinner has
    // turned exactly the given degrees at time 0.
    const auto rate_for = [&](float degrees, double required) {
        LoopingSound loop = loops[0];
        std::get<SpinnerSource>(loop.source) = {{{0, degrees}}, required};
        return loop_params(loop, 0, 0, true, model).rate;
    };
    // The rates fit (20000 + 40000 × progress) / 44100, with progress as turns over required
    // turns. Requiring no turns counts as progress 1. With 2 required, 1440 degrees are 4 turns,
    // progress 2, giving 100000; 2160 degrees give no more, as that is the ceiling.
    EXPECT_DOUBLE_EQ(rate_for(0, 0), 60000.0 / 44100.0);
    EXPECT_DOUBLE_EQ(rate_for(720 * 2, 2), 100000.0 / 44100.0);
    EXPECT_DOUBLE_EQ(rate_for(720 * 3, 2), 100000.0 / 44100.0);
    EXPECT_DOUBLE_EQ(rate_for(0, 2), 20000.0 / 44100.0);
    // With the flag off, the rotation has no effect on the rate.
    EXPECT_EQ(loop_params(loops[0], 0, 0, false, model).rate, 1.0);

    // Two samples share time 10. Halfway there the value runs towards the first of them, 50 of
    // 100, and after the end the last one holds, 300. Before the first sample its value holds, and
    // an empty list gives 0.
    const std::vector<std::pair<double, float>> r{{0, 0}, {10, 100}, {10, 300}};
    EXPECT_DOUBLE_EQ(rotation_at(r, 5), 50);
    EXPECT_DOUBLE_EQ(rotation_at(r, -5), 0);
    EXPECT_DOUBLE_EQ(rotation_at(r, 50), 300);
    EXPECT_DOUBLE_EQ(rotation_at({}, 5), 0);
}

// A skin folder part that answers from a fixed table.
class TableSkin : public skin::SkinProvider {
public:
    TableSkin(bool legacy, std::map<std::string, std::filesystem::path> files) : legacy_(legacy), files_(std::move(files)) {}
    std::string name() const override { return "table"; }
    const skin::SkinConfig& config() const override { return config_; }
    bool is_legacy() const override { return legacy_; }
    std::optional<skin::SkinTexture> texture(std::string_view) const override { return std::nullopt; }
    std::optional<skin::SkinValue> lookup(skin::SkinLookup) const override { return std::nullopt; }
    std::optional<std::filesystem::path> sample(std::string_view name) const override {
        // Noted before the search, so names that are not in the table are recorded too.
        asked.emplace_back(name);
        const auto it = files_.find(std::string(name));
        return it == files_.end() ? std::nullopt : std::optional(it->second);
    }
    // Names in the order they were asked for, kept across calls until a test clears them. Mutable
    // because sample() is const.
    mutable std::vector<std::string> asked;

private:
    bool legacy_;
    std::map<std::string, std::filesystem::path> files_;
    skin::SkinConfig config_;
};

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

TEST(HitsoundLoad, BeatmapThenSkinThenBuiltIn) {
    // The process id keeps test runs that go on at the same time out of each other's folder.
    const auto folder = std::filesystem::temp_directory_path() / ("lumo-load-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto put = [&](const std::string& name, std::string_view text) {
        // The stream is a temporary, so the file is closed by the end of this statement and
        // complete before anything lists or reads it.
        std::ofstream(folder / name, std::ios::binary) << text;
        return folder / name;
    };
    // Asked for below as set normal, sample hitclap, index 2: neither the mixed case nor the
    // extension keeps it from being found.
    put("Normal-HitClap2.WAV", "beatmap clap");
    put("broken.ogg", "not audio");
    const auto skin_clap = put("skin-clap.wav", "skin clap");
    // Listed only after the files are written, so that the listing holds them.
    const auto files = list_folder_files(folder);
    const TableSkin skin(true, {{"Gameplay/normal-hitclap", skin_clap}, {"Gameplay/spinnerbonus-max", folder / "broken.ogg"}});
    // Has the same clap as the other skin, so a wrong question to it would show in the result as
    // well as in the asked list.
    const TableSkin plain(false, {{"Gameplay/normal-hitclap", skin_clap}});
    // The result is dereferenced without a check, so pass only pairs that have a built-in sample.
    const auto builtin = [](std::string_view set, std::string_view sample) {
        const auto s = default_sample(set, sample);
        return std::vector<std::uint8_t>(s->begin(), s->end());
    };

    EXPECT_EQ(load_sample("normal", "hitclap", 2, std::nullopt, &files, skin), bytes_of("beatmap clap"));
    EXPECT_EQ(load_sample("normal", "hitclap", 0, std::nullopt, &files, skin), bytes_of("skin clap"))
        << "index 0 never asks the beatmap";
    EXPECT_EQ(load_sample("normal", "hitclap", 0, std::nullopt, &files, plain), builtin("normal", "hitclap"));
    EXPECT_TRUE(plain.asked.empty()) << "a skin without a folder is never asked";
    // The skin and the built-in samples are not tried after an unusable file, so the result is
    // empty rather than a hitnormal.
    EXPECT_EQ(load_sample("normal", "hitnormal", 1, std::string("broken.ogg"), &files, skin), std::nullopt)
        << "a beatmap file that cannot be used silences the sample";
    // A named file that is not in the folder ends at the built-in normal hitnormal, not at the
    // soft hitclap that was asked for.
    EXPECT_EQ(load_sample("soft", "hitclap", 1, std::string("nowhere.wav"), &files, plain), builtin("normal", "hitnormal"));
    // There is no beatmap lookup here, and the built-in step plays spinnerbonus in place of
    // spinnerbonus-max, in the same set.
    EXPECT_EQ(load_sample("soft", "spinnerbonus-max", 0, std::nullopt, nullptr, plain), builtin("soft", "spinnerbonus"));
    // Earlier loads have left their names in the list, and the check below compares all of it.
    skin.asked.clear();
    // The skin's entry leads to the unusable file, and that silences the sample instead of falling
    // back to the built-in spinnerbonus.
    EXPECT_EQ(load_sample("normal", "spinnerbonus-max", 0, std::nullopt, nullptr, skin), std::nullopt);
    EXPECT_THAT(skin.asked, ElementsAre("Gameplay/normal-spinnerbonus-max", "Gameplay/spinnerbonus-max"));
    std::filesystem::remove_all(folder);
}

// The lookup fixtures: which names the beatmap folder is asked for the first object's samples.
TEST(HitsoundLoad, SampleLookupFixturesAskTheRightNames) {
    const auto dir = lumo::testing::fixture("ppy-osu/osu.Game.Tests/Resources/SampleLookups");
    LUMO_REQUIRE_FIXTURE(dir);
    // The names are the complete list in the order asked. A custom index is appended only to the
    // name with the set, as in normal-hitnormal2 before plain hitnormal. An empty list means that
    // the beatmap is not asked at all.
    const struct {
        const char* file;
        std::vector<std::string> names;
    } cases[] = {
        {"controlpoint-beatmap-custom-sample.osu", {"normal-hitnormal2", "hitnormal"}},
        {"controlpoint-beatmap-sample.osu", {"normal-hitnormal", "hitnormal"}},
        {"controlpoint-skin-sample.osu", {}},
        {"file-beatmap-sample.osu", {"hit_1.wav", "hit_1", "normal-hitnormal", "hitnormal"}},
        {"hitobject-beatmap-custom-sample-bank.osu",
         {"normal-hitnormal2", "hitnormal", "normal-hitwhistle2", "hitwhistle"}},
        {"hitobject-beatmap-custom-sample-override.osu", {"normal-hitnormal3", "hitnormal"}},
        {"hitobject-beatmap-custom-sample.osu", {"normal-hitnormal2", "hitnormal"}},
        {"hitobject-beatmap-sample.osu", {"normal-hitnormal", "hitnormal"}},
        {"hitobject-skin-sample.osu", {}},
    };
    // Finds nothing on purpose: a hit would end the search, and the later names would not be
    // recorded.
    class Recorder : public SampleLookup {
    public:
        std::optional<std::filesystem::path> find(std::string_view name) const override {
            asked.emplace_back(name);
            return std::nullopt;
        }
        mutable std::vector<std::string> asked;
    };
    const TableSkin no_skin(false, {});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        auto text = lumo::testing::read_file(dir / c.file);
        const auto model = GameModel::build(text, 0, false, false);
        // Ends the whole test, so the fixtures after a failing one are not run.
        ASSERT_TRUE(model) << model.error().message();
        const auto events = build_schedule(*model, {model->sample_points, model->hit_samples});
        Recorder recorder;
        for (const auto& e : events) {
            // Comes from the score timeline, not from an object's samples, so its lookups would
            // add names the table does not list.
            if (e.sample_name == "combobreak") continue;
            // The loaded bytes are ignored; only the questions left in the recorder count.
            load_sample(e.sample_set, e.sample_name, e.custom_index, e.file_name, &recorder, no_skin);
        }
        EXPECT_EQ(recorder.asked, c.names);
    }
}

} // namespace
} // namespace quillon::hitsound
