/*
 * Pins down how script text turns into elements, videos, samples and settings, mostly with tables
 * of short scripts and the values expected from them. Text is read line by line with state carried
 * between lines: the section, the current layer, the variables seen so far and the element that is
 * open for commands. Many cases therefore depend on what stands above the line they test. The last
 * test gives the parser oversized input under chosen limits and captures the log to count its
 * warnings.
 */
#include "tarnwick/storyboard/parser.hpp"

#include "platform/sys/log.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace tarnwick::storyboard;

// Records the warnings of one test.
class WarningSink : public lumo::log::Sink {
public:
    // The log holds one sink for the whole process, so one of these may exist at a time. The
    // destructor unregisters it, because a later message would otherwise reach a destroyed object.
    WarningSink() { lumo::log::set_sink(this); }
    ~WarningSink() override { lumo::log::set_sink(nullptr); }
    bool enabled(lumo::log::Level level, std::string_view) const override { return level <= lumo::log::Level::Warn; }
    void write(lumo::log::Level, std::string_view, std::string_view message) override {
        // The message is copied into an owned string, since the view may not outlive this call.
        messages.emplace_back(message);
    }
    std::vector<std::string> messages;
};

TEST(StoryboardParser, EmptyText) {
    const auto sb = parse_text("");
    EXPECT_TRUE(sb.elements.empty());
    EXPECT_TRUE(sb.videos.empty());
    EXPECT_TRUE(sb.samples.empty());
    EXPECT_FALSE(sb.use_skin_sprites);
    // Widescreen has three states: unset, false and true. Unset must stay distinct from an
    // explicit 0, because merging two scripts fills the value in from the other one.
    EXPECT_FALSE(sb.widescreen.has_value());
}

TEST(StoryboardParser, SpriteLongAndShortForms) {
    struct Case {
        std::string line;
        std::size_t elements;
        SpriteLayer layer;
        StoryboardOrigin origin;
        std::string path;
        float x, y;
    };
    // A coordinate that is not a number becomes 320 for x, as in the row with "x". In the
    // five-field row "Foreground" is read as an unknown origin and gives Centre, "Centre" becomes
    // the path, "p.png" fails as x and gives 320, and the last field is y. Origins may also be
    // numbers: 9 is BottomRight.
    const Case cases[] = {
        {"Sprite,Foreground,Centre,\"a, b.png\",320,240", 1, SpriteLayer::Foreground, StoryboardOrigin::Centre,
         "a, b.png", 320, 240},
        // Short form takes the current layer (Pass, from the comment before).
        {"Sprite,Centre,p.png,100,200", 1, SpriteLayer::Pass, StoryboardOrigin::Centre, "p.png", 100, 200},
        {"4,Centre,p.png,100,200", 1, SpriteLayer::Background, StoryboardOrigin::Centre, "p.png", 100, 200},
        {"Sprite,Foreground,Centre,p.png,x,240", 1, SpriteLayer::Foreground, StoryboardOrigin::Centre, "p.png",
         320, 240},
        // Five fields fit only the short form: "Foreground" is no origin, the path is "Centre".
        {"Sprite,Foreground,Centre,p.png,320", 1, SpriteLayer::Pass, StoryboardOrigin::Centre, "Centre", 320, 320},
        {" Sprite,Overlay,BottomRight,p.png,1,2", 1, SpriteLayer::Overlay, StoryboardOrigin::BottomRight, "p.png",
         1, 2},
        {"__Sprite,Overlay,9,p.png,1,2", 1, SpriteLayer::Overlay, StoryboardOrigin::BottomRight, "p.png", 1, 2},
        {"Sprite,Overlay,Centre", 0, {}, {}, "", 0, 0},
        {"4,Centre,p.png,1", 0, {}, {}, "", 0, 0},
    };
    for (const auto& c : cases) {
        // The leading comment sets the layer to Pass for each row, yet the row starting with "4,"
        // still lands in Background, so that form does not use the current layer. No section
        // header is needed: text before the first header is read as events.
        const auto sb = parse_text("//Storyboard Layer 2 (Pass)\n" + c.line + "\n");
        ASSERT_EQ(sb.elements.size(), c.elements) << c.line;
        // For refused lines the other fields of the row are only placeholders, and there is no
        // element to index.
        if (c.elements == 0) continue;
        const auto& e = sb.elements[0];
        EXPECT_EQ(e.kind, ElementKind::Sprite) << c.line;
        EXPECT_EQ(e.layer, c.layer) << c.line;
        EXPECT_EQ(e.origin, c.origin) << c.line;
        EXPECT_EQ(e.path, c.path) << c.line;
        EXPECT_EQ(e.x, c.x) << c.line;
        EXPECT_EQ(e.y, c.y) << c.line;
        EXPECT_FALSE(e.is_background);
    }
}

TEST(StoryboardParser, AnimationFramesAndOldFrameDelay) {
    struct Case {
        std::string script;
        std::size_t elements;
        std::uint32_t frames;
        float delay;
        LoopType loop;
    };
    // In format v5 the delays 100 and 300 come out as two and four steps of about 19.77, so three
    // times the delay gives only twice the result. From v6 on, and with no readable version, the
    // delay is used as written. Frame counts are kept in range: 0 and nan give 1, and 1e20 gives
    // the largest 32-bit value. A negative or unreadable delay becomes 0.
    const Case cases[] = {
        {"Animation,Fail,Centre,a.png,1,2,4,100,LoopOnce", 1, 4, 100.0f, LoopType::LoopOnce},
        {"osu file format v5\nAnimation,Fail,Centre,a.png,1,2,4,100", 1, 4, 39.533333f, LoopType::LoopForever},
        {"osu file format v5\nAnimation,Fail,Centre,a.png,1,2,4,300", 1, 4, 79.066666f, LoopType::LoopForever},
        {"osu file format v6\nAnimation,Fail,Centre,a.png,1,2,4,300", 1, 4, 300.0f, LoopType::LoopForever},
        {"osu file format vX\nAnimation,Fail,Centre,a.png,1,2,4,300", 1, 4, 300.0f, LoopType::LoopForever},
        {"Animation,Fail,Centre,a.png,1,2,0,-5", 1, 1, 0.0f, LoopType::LoopForever},
        {"Animation,Fail,Centre,a.png,1,2,nan,x", 1, 1, 0.0f, LoopType::LoopForever},
        {"Animation,Fail,Centre,a.png,1,2,1e20,1", 1, 4294967295u, 1.0f, LoopType::LoopForever},
        {"6,Centre,a.png,1,2,3,10", 1, 3, 10.0f, LoopType::LoopForever},
        // Six fields fit neither form, and nothing is open for the command after it.
        {"Animation,Fail,Centre,a.png,1,2\n F,0,0,100,1", 0, 0, 0, {}},
    };
    for (const auto& c : cases) {
        const auto sb = parse_text(c.script);
        ASSERT_EQ(sb.elements.size(), c.elements) << c.script;
        if (c.elements == 0) continue;
        const auto& e = sb.elements[0];
        EXPECT_EQ(e.kind, ElementKind::Animation) << c.script;
        EXPECT_EQ(e.frame_count, c.frames) << c.script;
        EXPECT_FLOAT_EQ(e.frame_delay, c.delay) << c.script;
        EXPECT_EQ(e.loop_type, c.loop) << c.script;
    }
}

TEST(StoryboardParser, LayerComments) {
    const auto sb = parse_text(
        "//Storyboard Layer 3 (Foreground)\nSprite,Centre,a,0,0\n"
        "//storyboard layer 12\nSprite,Centre,b,0,0\n"         // only the first digit counts
        "//Storyboard Layer 7\nSprite,Centre,c,0,0\n"          // 5..9 leave the layer as it was
        "__// Storyboard Layer 4 (Overlay)\nSprite,Centre,d,0,0\n"
        "//Storyboard Layer \nSprite,Centre,e,0,0\n"
        "4,Centre,f,0,0\n");
    ASSERT_EQ(sb.elements.size(), 6u);
    // Traced by element: 3 gives Foreground; 12 is read as 1, which is Fail; 7 changes nothing; 4
    // gives Overlay, even behind leading underscores; a comment without a digit keeps Overlay. The
    // last sprite uses the numeric form and goes to Background whatever the current layer is.
    const SpriteLayer expected[] = {SpriteLayer::Foreground, SpriteLayer::Fail, SpriteLayer::Fail,
                                    SpriteLayer::Overlay,    SpriteLayer::Overlay, SpriteLayer::Background};
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(sb.elements[i].layer, expected[i]) << i;
}

TEST(StoryboardParser, SectionsAndKeys) {
    // Covers the tolerance for real files: a byte order mark, CRLF line ends, a header without its
    // closing bracket and a header in lower case.
    const auto sb = parse_text(
        "\xEF\xBB\xBFosu file format v14\r\n[General]\r\nWidescreenStoryboard: 1\r\nUseSkinSprites:1\r\n"
        "Sprite,Centre,ignored,0,0\r\n"                        // not in Events
        "[Events\r\nSprite,Centre,a.png,0,0\r\n F,0,0,100,1\r\n"
        "[HitObjects]\r\n F,0,0,100,1\r\n"                    // leaving Events closed the sprite
        "[events]\r\nSprite,Centre,b.png,0,0\r\n");
    ASSERT_EQ(sb.elements.size(), 2u);
    EXPECT_EQ(sb.elements[0].path, "a.png");
    // The second F line stands under HitObjects, so it must not be added to the sprite opened
    // earlier.
    EXPECT_EQ(sb.elements[0].commands.size(), 1u);
    EXPECT_EQ(sb.elements[1].path, "b.png");
    EXPECT_EQ(sb.widescreen, true);
    EXPECT_TRUE(sb.use_skin_sprites);
    EXPECT_EQ(parse_text("[General]\nWidescreenStoryboard:0\n").widescreen, false);
}

TEST(StoryboardParser, Variables) {
    // Variables are applied in the order of definition by plain text search, so $a=1 turns
    // "$ab.png" into "1b.png" before $ab gets a turn. Lines are expanded as they are read, so a
    // definition further down does not reach back to earlier sprites. The lines without a name or
    // without "=" define nothing.
    const auto sb = parse_text(
        "[Variables]\n$a=1\n$ab=2\n$x = 7\nnovalue\n=5\n"
        "[Events]\nSprite,Centre,$ab.png,$x ,0\n"
        "Sprite,Centre,$later.png,0,0\n"
        "[Variables]\n$later=L\n"
        "[Events]\nSprite,Centre,$later.png,0,0\n");
    ASSERT_EQ(sb.elements.size(), 3u);
    EXPECT_EQ(sb.elements[0].path, "1b.png"); // $a replaced before $ab
    EXPECT_EQ(sb.elements[0].x, 7.0f);        // the name "$x " ends in a space
    EXPECT_EQ(sb.elements[1].path, "$later.png");
    EXPECT_EQ(sb.elements[2].path, "L.png");
}

TEST(StoryboardParser, BackgroundsVideosAndSamples) {
    const auto sb = parse_text(
        "0,0,bg.jpg,5,6\n"
        "Sprite,Centre,s.png,0,0\n"
        "0,0,ignored.jpg,0,0\n"            // an element is open
        "1,-210,v1.mp4\n"                   // keeps the sprite open
        " F,0,0,100,1\n"
        "Video,500,\"v2.avi\"\n"            // closes it
        " F,0,0,100,1\n"
        "Sample,100,3.7,hit.wav\n"
        "5,200,1,hit2.wav,60\n"
        "Sample,1,2\n"
        "5,1,2\n"
        "Break,0,100\n2,0,100\n3,100,1,2,3\n");
    ASSERT_EQ(sb.elements.size(), 2u);
    EXPECT_TRUE(sb.elements[0].is_background);
    EXPECT_EQ(sb.elements[0].path, "bg.jpg");
    EXPECT_EQ(sb.elements[0].x, 5.0f);
    EXPECT_EQ(sb.elements[0].origin, StoryboardOrigin::TopLeft);
    EXPECT_EQ(sb.elements[1].path, "s.png");
    // Of the two F lines only the first counts. The numeric video line left the sprite open, while
    // the named one closed it, so the second F has no element to join.
    EXPECT_EQ(sb.elements[1].commands.size(), 1u);
    ASSERT_EQ(sb.videos.size(), 2u);
    EXPECT_EQ(sb.videos[0].path, "v1.mp4");
    EXPECT_EQ(sb.videos[0].start_time, -210.0f);
    EXPECT_EQ(sb.videos[1].path, "v2.avi");
    // The two sample lines with too few fields are dropped, and the break and colour lines at the
    // end add nothing to any list.
    ASSERT_EQ(sb.samples.size(), 2u);
    // The layer 3.7 is cut to 3, not rounded. The volume is 100 when the line has no field for it.
    EXPECT_EQ(sb.samples[0].layer, 3);
    EXPECT_EQ(sb.samples[0].volume, 100.0f);
    EXPECT_EQ(sb.samples[0].time, 100.0f);
    EXPECT_EQ(sb.samples[1].path, "hit2.wav");
    EXPECT_EQ(sb.samples[1].volume, 60.0f);
}

// Hostile scripts: each bound refuses the line past it, reads on, and says so once.
TEST(StoryboardParser, BoundsRefuseLinesWithOneWarning) {
    std::string doubling = "[Variables]\n"; // forty doublings would make a terabyte
    // Each variable is defined as two copies of the next one. Applied in order, $v0 becomes two
    // $v1, then four $v2, and so on to 2^40 copies after forty definitions.
    for (int i = 0; i < 40; ++i) {
        const auto next = "$v" + std::to_string(i + 1);
        doubling += "$v" + std::to_string(i) + "=" + next + next + "\n";
    }
    std::string many_lines;
    for (int i = 0; i < 100; ++i) many_lines += " F,0,0,100,$a\n";
    Limits little_work;
    // A tiny budget lets a hundred short lines exhaust it, so the case needs no huge script.
    little_work.max_substitution_work = 1000;
    struct Case {
        std::string name;
        std::string script;
        Limits limits;
        std::size_t min_commands, max_commands;
        std::string_view warning;
    };
    // In the first two rows exactly one command must survive: the valid line after the refused
    // one, which shows that parsing went on. In the third, some of the hundred lines fit the
    // budget and the rest are refused, so only a range of 10 to 99 is given.
    const Case cases[] = {
        {"huge line", "Sprite,Centre,a.png,0,0\n F,0,0,100," + std::string(1 << 20, '1') + "\n F,0,0,100,1\n", {}, 1,
         1, "longer than"},
        {"doubling variables", doubling + "[Events]\nSprite,Centre,a.png,0,0\n F,0,0,100,$v0\n F,0,0,100,1\n", {}, 1,
         1, "expand"},
        {"substitution work", "[Variables]\n$a=1\n[Events]\nSprite,Centre,a.png,0,0\n" + many_lines, little_work, 10,
         99, "substitution"},
    };
    for (const auto& c : cases) {
        // Created before parsing and destroyed at the end of each round, so the messages counted
        // belong to this case alone.
        WarningSink sink;
        const auto sb = parse_text(c.script, c.limits);
        ASSERT_EQ(sb.elements.size(), 1u) << c.name;
        EXPECT_GE(sb.elements[0].commands.size(), c.min_commands) << c.name;
        EXPECT_LE(sb.elements[0].commands.size(), c.max_commands) << c.name;
        // Exactly one warning, also in the substitution row, where many lines are refused for the
        // same reason.
        ASSERT_EQ(sink.messages.size(), 1u) << c.name;
        EXPECT_NE(sink.messages[0].find(c.warning), std::string::npos) << c.name;
    }
}

} // namespace
