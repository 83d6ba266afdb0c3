/*
 * Checks storyboard triggers in two steps: whether a trigger name matches a gameplay event, and
 * what resolving triggers does to a compiled sprite. The name tests call the matcher and its
 * helpers directly. The others send storyboard text through parsing and compiling, then let
 * resolve_triggers copy each fired group's commands into the sprite's ordinary command lists and
 * empty pending_triggers. Because resolving consumes that list, a test that needs the unresolved
 * state copies it first.
 */
#include "tarnwick/storyboard/parser.hpp"
#include "tarnwick/storyboard/timeline.hpp"
#include "tarnwick/storyboard/triggers.hpp"

#include <gtest/gtest.h>

namespace {

using namespace tarnwick::storyboard;

TriggerEvent hit_sound(float time, std::vector<TriggerSample> samples) {
    return {TriggerKind::HitSound, time, std::move(samples)};
}

TEST(StoryboardTriggerNames, HitSoundGrammar) {
    // Time is fixed at 0 because trigger_matches takes no window; windows are covered by the
    // resolve tests below.
    const auto event = [](std::vector<TriggerSample> samples) { return hit_sound(0, std::move(samples)); };
    const auto normal_clap = event({{"hitnormal", "normal", {}}, {"hitclap", "soft", {}}});
    const auto normal_only = event({{"hitnormal", "normal", {}}});
    const auto drum_normal = event({{"hitnormal", "drum", {}}});
    const auto soft_whistle = event({{"hitnormal", "normal", {}}, {"hitwhistle", "soft", {}}});
    const auto indexed = event({{"hitnormal", "normal", "2"}, {"hitclap", "normal", "2"}});
    // Only one of the two samples carries the index, which separates "some sample has it" from
    // "every sample has it".
    const auto half_indexed = event({{"hitnormal", "normal", "2"}, {"hitclap", "normal", {}}});
    const auto index_02 = event({{"hitnormal", "normal", "02"}});
    const auto empty = event({});
    struct Case {
        std::string_view name;
        const TriggerEvent& e;
        bool matches;
    };
    // One set name constrains the bank of the sound named after it, or of hitnormal in the
    // HitSoundDrum rows. With two, the first is for hitnormal and the second for the addition:
    // NormalSoft accepts normal_clap, DrumSoft does not. An event without samples contradicts no
    // set, so HitSoundDrum accepts it, but HitSoundClap needs a clap to be present. The index is
    // compared as text, so "2" and "02" differ.
    const Case cases[] = {
        {"HitSound", normal_clap, true},
        {"hitsound", empty, true},
        {"HitSoundClap", normal_clap, true},
        {"HitSoundClap", normal_only, false},
        {"HitSoundSoftClap", normal_clap, true},       // the set names the clap's bank
        {"HitSoundDrumClap", normal_clap, false},
        {"HitSoundSoftWhistle", normal_clap, false},
        {"HitSoundDrum", drum_normal, true},
        {"HitSoundDrum", normal_only, false},
        {"HitSoundDrum", empty, true},
        {"HitSoundNormalSoft", normal_clap, true},
        {"HitSoundNormalSoft", soft_whistle, true},
        {"HitSoundNormalDrum", normal_clap, false},
        {"HitSoundDrumSoft", normal_clap, false},
        {"HitSoundAllSoft", normal_clap, true},
        {"HitSoundAllAllClap", normal_clap, true},
        {"HitSoundNormalSoftWhistle", soft_whistle, true},
        {"HitSoundNormalSoftWhistle", normal_clap, false},
        {"HitSound2", indexed, true},
        {"HitSound2", half_indexed, false},
        {"HitSound2", normal_clap, false},
        {"HitSound02", index_02, true},
        {"HitSound2", index_02, false},
        {"HitSoundClap2", indexed, true},
        {"HitSoundWhistleX", soft_whistle, false},
        {"HitSoundClap", empty, false},
        {"HitSoun", normal_clap, false},
        {"Passing", normal_clap, false},
    };
    // Several rows share a name, so the printed name narrows a failure down to a few rows, not
    // always to one.
    for (const auto& c : cases) EXPECT_EQ(trigger_matches(c.name, c.e), c.matches) << c.name;
}

TEST(StoryboardTriggerNames, PlainKinds) {
    const TriggerEvent passing{TriggerKind::Passing, 0, {}};
    const TriggerEvent failing{TriggerKind::Failing, 0, {}};
    const TriggerEvent hit{TriggerKind::HitObjectHit, 0, {}};
    EXPECT_TRUE(trigger_matches("passing", passing));
    // Case is ignored, but the whole name has to match: unlike HitSound, the plain kinds take no
    // index.
    EXPECT_FALSE(trigger_matches("Passing2", passing));
    EXPECT_FALSE(trigger_matches("Failing", passing));
    EXPECT_TRUE(trigger_matches("FAILING", failing));
    EXPECT_TRUE(trigger_matches("HitObjectHit", hit));
    EXPECT_FALSE(trigger_matches("HitObjectHit2", hit));
    EXPECT_FALSE(trigger_matches("HitSound", hit));
}

TEST(StoryboardTriggerNames, PrefixesAndConstraints) {
    constexpr std::string_view names[] = {"all", "normal", "soft", "drum"};
    std::string_view text = "SoftClap";
    // The result is the spelling from the list, not the one in the text, so later comparisons can
    // rely on lower case. On a match the prefix is also cut from the caller's view.
    EXPECT_EQ(strip_name_prefix(text, names), "soft");
    EXPECT_EQ(text, "Clap");
    // "Clap" starts with none of the four names; a miss must leave the view as it was so that the
    // caller can try another reading of it.
    EXPECT_EQ(strip_name_prefix(text, names), std::nullopt);
    EXPECT_EQ(text, "Clap");
    EXPECT_EQ(sample_set_constraint("drum"), "drum");
    // "all" and an absent set both come back as no constraint, so callers have one case to handle.
    EXPECT_EQ(sample_set_constraint("all"), std::nullopt);
    EXPECT_EQ(sample_set_constraint(std::nullopt), std::nullopt);
}

// Gives every sprite a fade at full opacity from 0 to 100000, so it is visible without its
// triggers and alpha_commands starts with exactly one entry. The body's indentation matters: one
// space for a trigger line, two for the commands inside it.
SpriteTimeline compiled(const std::string& body) {
    return compile_timelines(parse_text("Sprite,Foreground,Centre,a.png,0,0\n F,0,0,100000,1\n" + body)).sprites.at(0);
}

TEST(StoryboardTriggers, FiresInsideItsWindowShifted) {
    auto s = compiled(" T,Passing,10000,20000\n  S,0,0,100,2\n");
    // Only the last two events fire: 5000 is before the window and 12000 is of another kind.
    const std::vector<TriggerEvent> events = {
        {TriggerKind::Passing, 5000, {}}, {TriggerKind::Failing, 12000, {}}, {TriggerKind::Passing, 15000, {}},
        {TriggerKind::Passing, 20000, {}}, // the window includes its end
    };
    Storyboard::resolve_triggers(s, events);
    EXPECT_TRUE(s.pending_triggers.empty());
    ASSERT_EQ(s.scale_x_commands.size(), 2u);
    // Command times inside a trigger are relative to the event: 0 to 100 becomes 15000 to 15100.
    EXPECT_EQ(s.scale_x_commands[0].start_time, 15000.0f);
    EXPECT_EQ(s.scale_x_commands[0].end_time, 15100.0f);
    EXPECT_EQ(s.scale_x_commands[1].start_time, 20000.0f);
    EXPECT_EQ(s.state_at(15050)->scale_x, 2.0f);
    // A second call finds nothing to do.
    Storyboard::resolve_triggers(s, events);
    EXPECT_EQ(s.scale_x_commands.size(), 2u);
}

TEST(StoryboardTriggers, EveryEventFiresTheGroupAgain) {
    // The first trigger has no window and fires for all 300 events. The second accepts 0 to 100
    // with both ends included, so the events at 0, 10, ... 100 fire it 11 times.
    auto s = compiled(" T,HitObjectHit\n  F,0,0,10,0.5\n  MX,0,0,10,5\n T,hitobjecthit,0,100\n  R,0,0,0,1\n");
    std::vector<TriggerEvent> events;
    for (int i = 0; i < 300; ++i) events.push_back({TriggerKind::HitObjectHit, float(i * 10), {}});
    Storyboard::resolve_triggers(s, events);
    // One compiled fade plus 300 fired ones; no other command moves x, so that list holds the 300
    // alone.
    EXPECT_EQ(s.alpha_commands.size(), 301u);
    EXPECT_EQ(s.x_commands.size(), 300u);
    EXPECT_EQ(s.rotation_commands.size(), 11u);
    // This compares start times only and says nothing about ties, hence the separate look at the
    // first two entries, which both start at 0.
    EXPECT_TRUE(std::is_sorted(s.alpha_commands.begin(), s.alpha_commands.end(),
                               [](auto& a, auto& b) { return a.start_time < b.start_time; }));
    // Fired copies land after the compiled command with the same start.
    EXPECT_EQ(s.alpha_commands[0].values[0], 1.0f);
    EXPECT_EQ(s.alpha_commands[1].values[0], 0.5f);
}

TEST(StoryboardTriggers, WindowStaysAsCompiled) {
    auto s = compiled(" T,Passing\n  F,0,0,10,0.5\n");
    const float end = s.visible_end;
    // The event lies far beyond the fade's end at 100000. The trigger has no window of its own, so
    // only the sprite's visible range keeps the result from showing.
    Storyboard::resolve_triggers(s, std::vector<TriggerEvent>{{TriggerKind::Passing, 500000, {}}});
    EXPECT_EQ(s.visible_end, end);
    EXPECT_FALSE(s.state_at(500005));

    // Built without the helper, whose fade would make the sprite visible. The fired fade covers 5
    // to 15, yet the sprite still has no state at 10.
    auto hidden = compile_timelines(parse_text("Sprite,Foreground,Centre,a.png,0,0\n T,Passing\n  F,0,0,10,1\n")).sprites.at(0);
    Storyboard::resolve_triggers(hidden, std::vector<TriggerEvent>{{TriggerKind::Passing, 5, {}}});
    EXPECT_EQ(hidden.alpha_commands.size(), 1u);
    EXPECT_FALSE(hidden.state_at(10));
}

TEST(StoryboardTriggers, NoEventsDropsTriggers) {
    auto s = compiled(" T,Passing\n  F,0,0,10,0.5\n");
    const auto before = s.alpha_commands;
    Storyboard::resolve_triggers(s, {});
    EXPECT_TRUE(s.pending_triggers.empty());
    EXPECT_EQ(s.alpha_commands, before);
}

TEST(StoryboardTriggers, FiringsStopAtTheBudget) {
    auto a = compiled(" T,HitObjectHit\n  F,0,0,10,0.5\n  F,0,10,20,0.5\n");
    // Copied before the first resolve, which would empty the pending triggers.
    auto b = a;
    std::vector<TriggerEvent> events(1000, TriggerEvent{TriggerKind::HitObjectHit, 50, {}});
    // Each firing costs two commands, so 1001 pays for 500 firings, or 1000 commands, and leaves
    // 1. A group is never fired in part, so that last unit stays unspent.
    TriggerBudget budget{1001};
    Storyboard::resolve_triggers(a, events, budget);
    EXPECT_EQ(a.alpha_commands.size(), 1u + 1000u);
    EXPECT_EQ(budget.remaining, 1u);
    Storyboard::resolve_triggers(b, events, budget); // the budget is shared
    // The single unit left cannot pay for a group of two, so only the compiled fade remains; the
    // triggers are dropped all the same.
    EXPECT_EQ(b.alpha_commands.size(), 1u);
    EXPECT_TRUE(b.pending_triggers.empty());
}

} // namespace
