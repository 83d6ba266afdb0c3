/*
 * Checks the compile step that turns parsed elements into sprites with one sorted command list per
 * channel. The tests follow a command from its script line to the lists it lands in, with loops
 * unrolled into copies and triggers set aside, and then look at what is derived from the lists:
 * visible windows, draw order, counters and the end of the storyboard. The last two tests use loop
 * counts in the billions, which must end in few commands and little work.
 */
#include "tarnwick/storyboard/parser.hpp"
#include "tarnwick/storyboard/timeline.hpp"

#include "platform/sys/log.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace {

using namespace tarnwick::storyboard;

// A window from inf to -inf is empty and means the sprite is never shown. As an end alone, inf
// means it is never hidden.
const float inf = std::numeric_limits<float>::infinity();

// The same limits go to both stages, so a test can tighten a parser bound or a compile bound
// through one argument.
CompiledStoryboard compile(const std::string& script, const Limits& limits = {}) {
    return compile_timelines(parse_text(script, limits), limits);
}

SpriteTimeline only_sprite(const std::string& body) {
    auto c = compile("Sprite,Foreground,Centre,a.png,1,2\n" + body);
    EXPECT_EQ(c.sprites.size(), 1u);
    return c.sprites.at(0);
}

TEST(StoryboardTimeline, VisibleWindow) {
    struct Case {
        std::string body;
        float start, end, anim_start;
    };
    // The value of anim_start when nothing outside a trigger gives the sprite a start time.
    const float none = std::numeric_limits<float>::max();
    // The window opens at the first fade that rises above 0, so a fade from 0 to 0 is passed over
    // and the second row starts at 1000, while anim_start remains 0. In the third row the move
    // begins at -50 but the sprite stays hidden until its fade at 0. The end is the latest end of
    // any command, with two loop rounds of 100 giving 5200. Triggers add nothing.
    const Case cases[] = {
        {" F,0,1000,2000,0,1\n", 1000, 2000, 1000},
        {" F,0,0,500,0,0\n F,0,1000,2000,0,1\n", 1000, 2000, 0},
        {" F,0,0,500,0.5,0\n M,0,-50,3000,0,0,1,1\n", 0, 3000, 0},
        {" F,0,200,500,0,0\n S,0,100,3000,1\n", 100, 3000, 100}, // no fade above 0: earliest start
        {" L,5000,2\n  F,0,0,100,1\n", 5000, 5200, 5000},
        {" T,Passing\n  F,0,0,100,1\n", inf, -inf, none},
        {"", inf, -inf, none},
        {" F,0,500,100,1\n", 500, 500, 500},                      // end before start: end = start
    };
    for (const auto& c : cases) {
        const auto s = only_sprite(c.body);
        EXPECT_EQ(s.visible_start, c.start) << c.body;
        EXPECT_EQ(s.visible_end, c.end) << c.body;
        EXPECT_EQ(s.anim_start, c.anim_start) << c.body;
        EXPECT_FALSE(s.always_visible);
    }
}

TEST(StoryboardTimeline, ChannelsAndCounters) {
    const auto c = compile(
        "Sprite,Foreground,Centre,a.png,1,2\n"
        " M,0,0,100,100,100,200,200\n V,0,0,100,1,2\n S,0,0,100,1\n MX,0,0,1,1\n MY,0,0,1,1\n"
        " R,0,0,1,1\n C,0,0,1,1,2,3\n F,0,0,1,1\n P,0,0,1,H\n P,0,0,1,V\n P,0,0,1,A\n"
        " T,HitObjectHit\n  F,0,0,1,1\n  F,0,0,1,1\n"
        "Animation,Foreground,Centre,b.png,1,2,3,40,LoopOnce\n F,0,0,1,1\n"
        "Video,0,v.mp4\n1,0,w.mp4\nSample,0,0,s.wav\n");
    ASSERT_EQ(c.sprites.size(), 2u);
    const auto& s = c.sprites[0];
    // M goes to both position lists, beside MX in one and MY in the other; V and S share the scale
    // lists in the same way.
    EXPECT_EQ(s.x_commands.size(), 2u);
    EXPECT_EQ(s.y_commands.size(), 2u);
    EXPECT_EQ(s.x_commands[0], s.y_commands[0]);
    EXPECT_EQ(s.scale_x_commands.size(), 2u);
    EXPECT_EQ(s.scale_y_commands.size(), 2u);
    for (const auto* list : {&s.alpha_commands, &s.rotation_commands, &s.colour_commands, &s.flip_h_commands,
                             &s.flip_v_commands, &s.additive_commands}) {
        EXPECT_EQ(list->size(), 1u);
    }
    EXPECT_EQ(s.pending_triggers.size(), 1u);
    EXPECT_EQ(s.trigger_command_count, 2u);
    // The loop type is set for animations alone, so its presence tells an animation from a sprite.
    EXPECT_FALSE(s.loop_type.has_value());
    EXPECT_EQ(c.sprites[1].loop_type, LoopType::LoopOnce);
    EXPECT_EQ(c.sprites[1].frame_count, 3u);
    // Eleven commands on the sprite plus one on the animation. M, V and S count once each although
    // they sit in two lists, and the two trigger commands are counted apart.
    EXPECT_EQ(c.total_commands, 12u);
    EXPECT_EQ(c.video_count, 2u);
    EXPECT_EQ(c.samples.size(), 1u);
    EXPECT_EQ(c.storyboard_end, 100.0f);
    EXPECT_FALSE(c.widescreen);
}

TEST(StoryboardTimeline, LoopUnrolling) {
    const auto c = compile("Sprite,Foreground,Centre,a.png,1,2\n L,5000,3\n  F,0,0,100,1\n  F,0,50,300,1\n");
    const auto& fades = c.sprites.at(0).alpha_commands;
    // One round lasts from the start of its first command to the latest end, here 300, so round k
    // is shifted by 5000 + 300k. The second fade of round two thus runs from 5350 to 5600. The
    // commands of one round may overlap each other.
    const std::pair<float, float> expected[] = {{5000, 5100}, {5050, 5300}, {5300, 5400},
                                                {5350, 5600}, {5600, 5700}, {5650, 5900}};
    ASSERT_EQ(fades.size(), 6u);
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(fades[i].start_time, expected[i].first) << i;
        EXPECT_EQ(fades[i].end_time, expected[i].second) << i;
    }
    EXPECT_EQ(c.total_loop_repeats, 3u);
    EXPECT_EQ(c.total_commands, 6u);
}

TEST(StoryboardTimeline, StableSortKeepsPlacementOrder) {
    const auto s = only_sprite(" F,0,100,200,0.1\n L,0,2\n  F,0,0,0,0.2\n F,0,0,10,0.3\n F,0,100,200,0.4\n");
    // Own commands first, then loop copies, among equal start times.
    std::vector<float> order;
    for (const auto& f : s.alpha_commands) order.push_back(f.values[0]);
    // At time 0 the sprite's own 0.3 comes before the loop's 0.2, although the loop stands earlier
    // in the script; at 100 the script order 0.1, 0.4 is kept. An unstable sort could swap these
    // and change which command wins. The loop has no length, so its two rounds leave one copy.
    EXPECT_EQ(order, (std::vector<float>{0.3f, 0.2f, 0.1f, 0.4f}));
}

TEST(StoryboardTimeline, LayerSortAndBackgrounds) {
    const auto c = compile(
        "0,0,bg.jpg,0,0\n"
        "Sprite,Foreground,Centre,f1,0,0\n F,0,0,100,1\n"
        "Sprite,Background,Centre,b,0,0\n F,0,0,9000,1\n"
        "Sprite,Overlay,Centre,o,0,0\n F,0,0,100,1\n"
        "Sprite,Foreground,Centre,f2,0,0\n F,0,0,100,1\n");
    std::vector<std::string> names;
    for (const auto& s : c.sprites) names.push_back(s.name);
    // Sprites are ordered by layer and keep their script order within one, so f1 stays before f2
    // although the background-layer sprite stood between them. The background image comes first.
    EXPECT_EQ(names, (std::vector<std::string>{"bg.jpg", "b", "f1", "f2", "o"}));
    EXPECT_TRUE(c.sprites[0].always_visible);
    EXPECT_EQ(c.sprites[0].visible_start, 0.0f);
    EXPECT_EQ(c.sprites[0].visible_end, inf);
    EXPECT_EQ(c.storyboard_end, 9000.0f); // the background does not extend it
}

TEST(StoryboardTimeline, WidescreenFlag) {
    EXPECT_TRUE(compile("[General]\nWidescreenStoryboard:1\n").widescreen);
    EXPECT_FALSE(compile("[General]\nWidescreenStoryboard:0\n").widescreen);
    // Compiling a script that never sets the flag gives false, whereas merging a beatmap with its
    // set's script fills in true before compiling.
    EXPECT_FALSE(compile("").widescreen);
}

TEST(StoryboardTimeline, HugeLoopCountIsCutAtTheBudget) {
    struct Sink : lumo::log::Sink {
        // Accepts every level, so the single message expected below is the only one logged at all.
        bool enabled(lumo::log::Level, std::string_view) const override { return true; }
        void write(lumo::log::Level, std::string_view, std::string_view m) override { messages.emplace_back(m); }
        std::vector<std::string> messages;
    } sink;
    lumo::log::set_sink(&sink);
    Limits limits;
    limits.max_compiled_commands = 10'000;
    const auto c = compile("Sprite,Foreground,Centre,a.png,1,2\n F,0,0,1,1\n L,0,2000000000\n  F,0,0,100,1\n  F,0,100,200,0\n",
                           limits);
    // The sink is a local object, so it is unregistered right after compiling, before a failed
    // ASSERT could leave the test with the log still pointing at it.
    lumo::log::set_sink(nullptr);
    // The counter reports the rounds the script asked for, not those that were produced.
    EXPECT_EQ(c.total_loop_repeats, 2000000000u);
    EXPECT_LE(c.total_commands, 10'000u);
    // The sprite's own fade takes one place and each round two, so 4999 whole rounds make 9999.
    // The range leaves open whether the last place is filled.
    EXPECT_GE(c.total_commands, 9'998u);
    EXPECT_EQ(c.sprites[0].alpha_commands.size(), c.total_commands);
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_NE(sink.messages[0].find("cut short"), std::string::npos);
}

TEST(StoryboardTimeline, ZeroLengthLoopCollapses) {
    // Two billion iterations of nothing in time: one copy says it all.
    const auto c = compile("Sprite,Foreground,Centre,a.png,1,2\n L,300,4000000000\n  F,0,0,0,0.5\n  P,0,0,0,A\n");
    const auto& s = c.sprites.at(0);
    // Each command of the loop is kept once, since all copies would start and end at 300. The
    // round count is still reported in full and needs nearly the whole 32-bit range.
    EXPECT_EQ(s.alpha_commands.size(), 1u);
    EXPECT_EQ(s.additive_commands.size(), 1u);
    EXPECT_EQ(s.visible_start, 300.0f);
    EXPECT_EQ(s.visible_end, 300.0f);
    EXPECT_EQ(c.total_loop_repeats, 4000000000u);
    // The window is the single moment 300, so 300.5 is shown only through the grace of one
    // millisecond. The fade holds its end value there, and the flag of zero length stays on.
    ASSERT_TRUE(s.state_at(300.5f));
    EXPECT_EQ(s.state_at(300.5f)->alpha, 0.5f);
    EXPECT_TRUE(s.state_at(300.5f)->additive);
}

} // namespace
