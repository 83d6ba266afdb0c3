#include "tarnwick/storyboard/command_lines.hpp"
#include "tarnwick/storyboard/fields.hpp"
#include "tarnwick/storyboard/parser.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace tarnwick::storyboard;

std::optional<StoryboardCommand> command(std::string_view line) { return read_command(split_fields(line)); }

TEST(StoryboardCommandLine, KindsValuesAndPairRule) {
    struct Case {
        std::string_view line;
        bool kept;
        CommandKind kind;
        std::array<float, 6> values;
    };
    const float c128 = 128.0f / 255.0f;
    const Case cases[] = {
        {"F,0,1000,2000,0.5", true, CommandKind::Fade, {0.5f, 0.5f}},
        {"F,0,1000,2000,0,1", true, CommandKind::Fade, {0, 1}},
        {"F,0,1000,2000,x,1", true, CommandKind::Fade, {1, 1}},
        {"F,0,1000,2000,x,y", false, {}, {}},
        {"F,0,1000,2000", false, {}, {}},
        {"mx,0,0,1,5,6", true, CommandKind::MoveX, {5, 6}},
        {"MY,0,0,1,5", true, CommandKind::MoveY, {5, 5}},
        {"S,0,0,1,2,3", true, CommandKind::Scale, {2, 3}},
        {"R,0,0,1,-1.5,3.1", true, CommandKind::Rotate, {-1.5f, 3.1f}},
        {"M,0,100,200,10", false, {}, {}},               // only one coordinate
        {"M,0,0,1000,1,2", true, CommandKind::Move, {1, 2, 1, 2}},
        {"M,0,0,1000,x,2,5,3", true, CommandKind::Move, {5, 2, 5, 3}},
        {"M,0,0,1000,1,2,3,4", true, CommandKind::Move, {1, 2, 3, 4}},
        {"V,0,0,1000,1,2,3", true, CommandKind::VectorScale, {1, 2, 3, 2}},
        {"V,0,0,1000,1", false, {}, {}},
        {"C,0,0,1000,255,128,0", true, CommandKind::Colour, {1, c128, 0, 1, c128, 0}},
        {"C,0,0,1000,300,-5,0,0,0,255", true, CommandKind::Colour, {1, 0, 0, 0, 0, 1}},
        {"C,0,0,1000,255,128", false, {}, {}},
        {"C,0,0,1000,255", false, {}, {}},
        {"C,0,0,1000,x,1,2,y,3,4", false, {}, {}},
    };
    for (const auto& c : cases) {
        const auto cmd = command(c.line);
        ASSERT_EQ(cmd.has_value(), c.kept) << c.line;
        if (!cmd) continue;
        EXPECT_EQ(cmd->kind, c.kind) << c.line;
        const int used = c.kind == CommandKind::Colour ? 6 : (c.kind == CommandKind::Move || c.kind == CommandKind::VectorScale) ? 4 : 2;
        for (int i = 0; i < used; ++i) EXPECT_FLOAT_EQ(cmd->values[i], c.values[i]) << c.line << " slot " << i;
    }
}

TEST(StoryboardCommandLine, EasingAndTimes) {
    struct Case {
        std::string_view line;
        std::int32_t easing;
        float start, end;
    };
    const Case cases[] = {
        {"F,0,1000,2000,1", 0, 1000, 2000},
        {"F,0,1000,,0,1", 0, 1000, 1000},     // empty end: the short form
        {"F,36,0,1,1", 0, 0, 1},
        {"F,-1,0,1,1", 0, 0, 1},
        {"F,2.9,0,1,1", 2, 0, 1},
        {"F,35,0,1,1", 35, 0, 1},
        {"F,1e20,0,1,1", 0, 0, 1},
        {"F,x,-500,100,1", 0, 0, 100},        // negative start stored as 0
        {"F,0,500,100,1", 0, 500, 500},       // end never before start
        {"F,0,500,nan,1", 0, 500, 500},
        {"F,0,nan,-3,1", 0, 0, 0},
    };
    for (const auto& c : cases) {
        const auto cmd = command(c.line);
        ASSERT_TRUE(cmd) << c.line;
        EXPECT_EQ(cmd->easing, c.easing) << c.line;
        EXPECT_EQ(cmd->start_time, c.start) << c.line;
        EXPECT_EQ(cmd->end_time, c.end) << c.line;
    }
}

TEST(StoryboardCommandLine, Parameters) {
    EXPECT_EQ(command("P,0,0,0,h")->param, static_cast<std::uint8_t>(ParameterKind::FlipHorizontal));
    EXPECT_EQ(command("P,0,0,0, V ")->param, static_cast<std::uint8_t>(ParameterKind::FlipVertical));
    EXPECT_EQ(command("p,0,0,0,A")->param, static_cast<std::uint8_t>(ParameterKind::AdditiveBlend));
    EXPECT_FALSE(command("P,0,0,0,X"));
    EXPECT_FALSE(command("P,0,0,0,"));
    EXPECT_FALSE(command("P,0,0,0"));
}

TEST(StoryboardCommandLine, LoopAndTriggerLines) {
    const auto sb = parse_text(
        "L,0,3\nT,HitSound,0,1\n"                 // no element yet: ignored
        "Sprite,Centre,a.png,0,0\n"
        " L,-100,0\n  F,0,0,100,1\n"
        " L,10,2.7\n  F,0,0,100,1\n"
        " L,10,x\n"
        " L,10,1e20\n"
        " T,HitSoundClap\n  F,0,0,100,1\n"
        " T,Passing,x,500,7\n"
        " T,Failing,100,50\n");
    ASSERT_EQ(sb.elements.size(), 1u);
    const auto& e = sb.elements[0];
    ASSERT_EQ(e.loops.size(), 4u);
    EXPECT_EQ(e.loops[0].start_time, 0.0f);
    EXPECT_EQ(e.loops[0].loop_count, 1u);
    EXPECT_EQ(e.loops[0].commands.size(), 1u);
    EXPECT_EQ(e.loops[1].loop_count, 2u);
    EXPECT_EQ(e.loops[2].loop_count, 1u);
    EXPECT_EQ(e.loops[3].loop_count, 4294967295u);
    ASSERT_EQ(e.triggers.size(), 3u);
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(e.triggers[0].trigger_name, "HitSoundClap");
    EXPECT_EQ(e.triggers[0].start_time, -inf);
    EXPECT_EQ(e.triggers[0].end_time, inf);
    EXPECT_EQ(e.triggers[0].commands.size(), 1u);
    EXPECT_EQ(e.triggers[1].start_time, -inf);
    EXPECT_EQ(e.triggers[1].end_time, 500.0f);
    EXPECT_EQ(e.triggers[2].start_time, 100.0f); // an end before the start is kept
    EXPECT_EQ(e.triggers[2].end_time, 50.0f);
    EXPECT_TRUE(e.commands.empty());
}

TEST(StoryboardCommandLine, IndentationDepths) {
    struct Case {
        std::string_view lines; // after "Sprite" and an L line
        std::size_t in_loop;
        std::size_t own;
    };
    const Case cases[] = {
        {"  F,0,0,1,1\n__F,0,0,1,1\n _F,0,0,1,1\n", 3, 0},
        {"  F,0,0,1,1\n F,0,0,1,1\n  F,0,0,1,1\n", 1, 2}, // depth 1 closes the loop
        {"  F,0,0,1,1\nF,0,0,1,1\n", 1, 1},
        {"    F,0,0,1,1\n", 1, 0},
        {"  F,0,0,1,1\n  F,0,0,1\n F,0,0\n  F,0,0,1,1\n", 2, 0}, // dropped commands close nothing
    };
    for (const auto& c : cases) {
        const auto sb = parse_text("Sprite,Centre,a.png,0,0\n L,0,2\n" + std::string(c.lines));
        ASSERT_EQ(sb.elements.size(), 1u) << c.lines;
        ASSERT_EQ(sb.elements[0].loops.size(), 1u) << c.lines;
        EXPECT_EQ(sb.elements[0].loops[0].commands.size(), c.in_loop) << c.lines;
        EXPECT_EQ(sb.elements[0].commands.size(), c.own) << c.lines;
    }
    EXPECT_TRUE(parse_text(" F,0,0,1,1\nSprite,Centre,a.png,0,0\n").elements[0].commands.empty());
}

} // namespace
