#include "quillon/storyboard/trigger_events.hpp"

#include "tarnwick/storyboard/loading.hpp"
#include "tarnwick/storyboard/timeline.hpp"
#include "tools/testing/fixtures.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using quillon::storyboard::build_trigger_events;
using quillon::storyboard::health_crossings;
using tarnwick::storyboard::TriggerEvent;
using tarnwick::storyboard::TriggerKind;

struct Crossing {
    TriggerKind kind;
    float time;
};

std::vector<Crossing> crossings(const pellory::HealthTimeline& h) {
    std::vector<Crossing> out;
    for (const auto& e : health_crossings(h)) out.push_back({e.kind, e.time});
    return out;
}

TEST(TriggerEvents, HealthCrossingsOfHandMadeTimelines) {
    using K = TriggerKind;
    struct Case {
        const char* name;
        pellory::HealthTimeline health;
        std::vector<Crossing> expected;
    };
    auto timeline = [](std::vector<pellory::HealthCheckpoint> points, double rate, double start, double end,
                       std::vector<tarnwick::BreakPeriod> breaks = {}) {
        pellory::HealthTimeline h;
        h.checkpoints = std::move(points);
        h.drain_rate = rate;
        h.drain_start = start;
        h.drain_end = end;
        h.breaks = std::move(breaks);
        return h;
    };
    const std::vector<Case> cases = {
        // The initial passing state is never announced.
        {"never below 0.5", timeline({{1000, 0.9}, {2000, 0.7}}, 0.0, 0, 3000), {}},
        {"exactly 0.5 is passing", timeline({{0, 0.5}}, 0.0, 0, 3000), {}},
        {"linear drain 0.6 to 0.4", timeline({{1000, 0.6}}, 0.0002, 1000, 2000), {{K::Failing, 1500}}},
        // Below 0.5 at first, then a jump above: the rise adds nothing, the later fall does.
        {"rise from below adds nothing", timeline({{0, 0.3}, {1000, 0.8}}, 0.0002, 0, 3000), {{K::Failing, 2500}}},
        {"alternates", timeline({{0, 0.6}, {1000, 0.4}, {2000, 0.7}, {3000, 0.2}}, 0.0, 0, 4000),
         {{K::Failing, 500}, {K::Passing, 1000 + 1000.0f / 3}, {K::Failing, 2400}}},
        // Checkpoints 0.0005 ms apart are one mark: the fall is placed over 1000..2000, not
        // inside the half microsecond.
        {"close marks merge", timeline({{1000, 0.6}, {1000.0005, 0.4}}, 0.0, 0, 2000), {{K::Failing, 1500}}},
        // Break ends are marks too: no drain inside the break, so the fall comes after it.
        {"breaks bend the curve", timeline({{0, 0.7}}, 0.0002, 0, 3000, {{500, 1500}}), {{K::Failing, 2000}}},
        {"no checkpoints, no drain", timeline({}, 0.0, 0, 0), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = crossings(c.health);
        ASSERT_EQ(got.size(), c.expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].kind, c.expected[i].kind) << i;
            EXPECT_NEAR(got[i].time, c.expected[i].time, 0.01) << i;
        }
    }
}

TEST(TriggerEvents, HitJudgementsCountAndMissesDoNot) {
    quillon::GameModel model;
    // Every stored result 0..15 and the "not judged" byte, each at its own time.
    for (std::uint8_t r = 0; r <= 15; ++r) model.judgement_marks.push_back({.time = 100.0 * r, .result = r});
    model.judgement_marks.push_back({.time = 5000.0, .result = pellory::not_judged});
    std::vector<float> times;
    for (const auto& e : build_trigger_events(model)) {
        EXPECT_EQ(e.kind, TriggerKind::HitObjectHit);
        times.push_back(e.time);
    }
    // Meh, Ok, Good, Great, Perfect, LargeTickHit, SmallTickHit, SliderTailHit, SmallBonus, LargeBonus.
    EXPECT_EQ(times, (std::vector<float>{200, 300, 400, 500, 600, 800, 1000, 1100, 1200, 1300}));
}

const std::filesystem::path nekodex =
    "Susul-1312-my-osu-gamefiles/Songs/1011011 nekodex - new beginnings/nekodex - new beginnings (pishifat) [tutorial].osu";

// The tutorial's automatic play never dips below half health, hit sounds come grouped by
// instant, and the storyboard's HitSound trigger fires on them once resolved.
TEST(TriggerEvents, NekodexTutorialDrivesItsHitSoundTrigger) {
    const auto path = lumo::testing::fixture(nekodex);
    LUMO_REQUIRE_FIXTURE(path);
    const auto model = quillon::GameModel::load(path, 0, false, false);
    ASSERT_TRUE(model.has_value()) << model.error().message();
    const auto events = build_trigger_events(*model);

    EXPECT_EQ(std::count_if(events.begin(), events.end(), [](const TriggerEvent& e) {
                  return e.kind == TriggerKind::Passing || e.kind == TriggerKind::Failing;
              }),
              0);
    const auto first_sound = std::find_if(events.begin(), events.end(),
                                          [](const TriggerEvent& e) { return e.kind == TriggerKind::HitSound; });
    ASSERT_NE(first_sound, events.end());
    EXPECT_FLOAT_EQ(first_sound->time, 3664.0f);
    ASSERT_EQ(first_sound->samples.size(), 2u);
    EXPECT_EQ(first_sound->samples[0].name, "hitnormal");
    EXPECT_EQ(first_sound->samples[0].bank, "drum");
    EXPECT_EQ(first_sound->samples[1].name, "hitfinish");
    EXPECT_EQ(first_sound->samples[1].bank, "normal");
    EXPECT_FALSE(first_sound->samples[0].custom_index.has_value());

    auto loaded = tarnwick::storyboard::read_folder_scripts(path, true);
    ASSERT_TRUE(loaded.has_value());
    auto compiled = tarnwick::storyboard::compile_timelines(std::move(loaded->storyboard));
    auto hit = std::find_if(compiled.sprites.begin(), compiled.sprites.end(), [](const auto& s) {
        std::string name = s.name;
        std::replace(name.begin(), name.end(), '\\', '/');
        return name == "SB/hit.png";
    });
    ASSERT_NE(hit, compiled.sprites.end());
    auto unfired = *hit;
    tarnwick::storyboard::TriggerBudget budget;
    tarnwick::storyboard::Storyboard::resolve_triggers(*hit, events, budget);
    tarnwick::storyboard::Storyboard::resolve_triggers(unfired, {}, budget);

    // A circle at 20,279 ms: 100 ms later the trigger's fade holds the sprite at full alpha.
    const auto fired_state = hit->state_at(20379.0f);
    ASSERT_TRUE(fired_state.has_value());
    EXPECT_FLOAT_EQ(fired_state->alpha, 1.0f);
    const auto quiet_state = unfired.state_at(20379.0f);
    EXPECT_TRUE(!quiet_state.has_value() || quiet_state->alpha == 0.0f);
}

} // namespace
