/*
 * Feeds short beatmap texts to the parser and pins the values that come out, covering each
 * section, the defaults, odd lines and refused modes. Tests go through parse_ok, which reports a
 * failure and falls back to an empty Beatmap, or call parse_beatmap directly to look at an error.
 * Most bodies are wrapped by v14, which supplies the header line. Many cases separate a missing
 * value from an unreadable one, since the two often give different results.
 */
#include "tarnwick/beatmap.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Non-fatal by necessity: googletest's ASSERT macros need a function returning void. The message
// repeats the input text, which identifies the failing case in a table.
tarnwick::Beatmap parse_ok(std::string_view text) {
    auto map = tarnwick::parse_beatmap(text);
    EXPECT_TRUE(map.has_value()) << (map ? "" : map.error().message()) << "\n" << text;
    return map ? std::move(*map) : tarnwick::Beatmap{};
}

// The body starts on the second line and must bring its own section header.
std::string v14(std::string_view body) { return "osu file format v14\n" + std::string(body); }

TEST(ParseBeatmap, HeaderOnlyGivesTheDefaults) {
    const auto map = parse_ok("osu file format v14\n");
    EXPECT_EQ(map.format_version, 14);
    EXPECT_EQ(map.difficulty, (tarnwick::BeatmapDifficulty{5, 5, 5, 5, 1.4f, 1.0f}));
    EXPECT_EQ(map.stack_leniency, 0.7f);
    EXPECT_EQ(map.beatmap_id, -1);
    EXPECT_EQ(map.beatmap_set_id, -1);
    EXPECT_EQ(map.mode, 0);
    // These stay unset, so a caller can tell a missing entry from a written zero.
    EXPECT_FALSE(map.audio_filename || map.preview_time || map.countdown || map.sample_volume ||
                 map.background || map.video);
    EXPECT_TRUE(map.hit_objects.empty() && map.timing_points.empty() && map.difficulty_points.empty());
}

TEST(ParseBeatmap, FormatVersionFromTheHeader) {
    struct Case { const char* text; int version; };
    // A missing header gives 14, but a header with an unreadable number gives 0. Blank lines and
    // junk before the header are passed over, and a header line inside a section is ignored, so
    // the fifth case stays at 7.
    const Case cases[] = {
        {"osu file format v9\n", 9},
        {"\xEF\xBB\xBFosu file format v9\n", 14},  // a byte-order mark hides the header
        {"\n\n  osu file format v3  \r\n", 3},
        {"osu file format vX\n", 0},
        {"junk\nosu file format v7\n[General]\nosu file format v5\n", 7},
        {"[General]\n", 14},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_ok(c.text).format_version, c.version) << c.text;
}

TEST(ParseBeatmap, GeneralEditorAndMetadata) {
    const auto map = parse_ok(v14(
        "[General]\n"
        "AudioFilename: audio.mp3 // a comment\n"
        "AudioLeadIn: 1500\n"
        "PreviewTime: -1\n"
        "Countdown: 2\n"
        "SampleSet: Soft\n"
        "SampleVolume: 150\n"
        "StackLeniency: junk\n"
        "LetterboxInBreaks: 1\n"
        "WidescreenStoryboard: yes\n"
        "SkinPreference:  My Skin \n"
        "AudioLeadIn: 20\n"
        "[Editor]\n"
        "Bookmarks: 100, 2x, ,300.5,\n"
        "DistanceSpacing: 1.2\n"
        "BeatDivisor: 4\n"
        "GridSize: 32\n"
        "TimelineZoom: 2.5\n"
        "[Metadata]\n"
        "Title:Song // not a comment\n"
        "TitleUnicode:歌\n"
        "Artist: Someone\n"
        "Version:Insane\n"
        "Tags:  one two\u3000three\t \n"
        "BeatmapID:123\n"
        "BeatmapSetID:x\n"));
    EXPECT_EQ(map.audio_filename, "audio.mp3");
    // The key appears twice, as 1500 and then 20: the last one wins.
    EXPECT_EQ(map.audio_lead_in, 20.0);
    // -1 means no preview time, while 0 is a real time, as checked further down.
    EXPECT_FALSE(map.preview_time);
    EXPECT_EQ(map.countdown, 2.0);
    EXPECT_EQ(map.sample_set, "Soft");
    // 150 is capped at 100.
    EXPECT_EQ(map.sample_volume, 100);
    // An unreadable number becomes 0, not the default of 0.7.
    EXPECT_EQ(map.stack_leniency, 0.0f);
    EXPECT_EQ(map.letterbox_in_breaks, true);
    // "yes" does not switch the flag on; the letterbox flag above is written as "1".
    EXPECT_FALSE(map.widescreen_storyboard);
    EXPECT_EQ(map.skin_preference, "My Skin");
    // "2x" and the blank entries are dropped without losing their neighbours.
    EXPECT_EQ(map.bookmarks, (std::vector<double>{100, 300.5}));
    EXPECT_EQ(map.distance_spacing, 1.2);
    EXPECT_EQ(map.beat_divisor, 4);
    EXPECT_EQ(map.grid_size, 32);
    EXPECT_EQ(map.timeline_zoom, 2.5);
    // Metadata keeps "//" as text, while the audio file name in [General] was cut there.
    EXPECT_EQ(map.title, "Song // not a comment");
    EXPECT_EQ(map.title_unicode, "歌");
    EXPECT_EQ(map.artist, "Someone");
    EXPECT_EQ(map.version, "Insane");
    // Runs of spaces, the tab and the ideographic space U+3000 all separate tags, and none leaves
    // an empty tag.
    EXPECT_EQ(map.tags, (std::vector<std::string>{"one", "two", "three"}));
    EXPECT_EQ(map.beatmap_id, 123);
    // Unreadable gives 0; an absent id would be -1.
    EXPECT_EQ(map.beatmap_set_id, 0);

    // An unreadable volume is 0 as well.
    EXPECT_EQ(parse_ok(v14("[General]\nSampleVolume: loud\nPreviewTime: 0\n")).sample_volume, 0);
    EXPECT_EQ(parse_ok(v14("[General]\nPreviewTime: 0\n")).preview_time, 0.0);
    EXPECT_EQ(parse_ok(v14("[general]\nAudioLeadIn: 5\n")).audio_lead_in, 0.0);  // names are exact
}

TEST(ParseBeatmap, DifficultyIsClamped) {
    struct Case {
        const char* body;
        // In order: drain rate, circle size, overall difficulty, approach rate, slider multiplier,
        // tick rate.
        tarnwick::BeatmapDifficulty expected;
    };
    // Approach rate follows overall difficulty until it has a line of its own: 8 alone gives 8 and
    // 8, but an approach rate of 8 survives a later difficulty of 3. "fast" still counts as a line
    // and reads as 0. The first four values are held to 0..10, the multiplier to 0.4..3.6 and the
    // tick rate to 0.5..8.
    const Case cases[] = {
        {"OverallDifficulty:8\n", {5, 5, 8, 8, 1.4f, 1}},
        {"ApproachRate:8\nOverallDifficulty:3\n", {5, 5, 3, 8, 1.4f, 1}},
        {"OverallDifficulty:8\nApproachRate:fast\n", {5, 5, 8, 0, 1.4f, 1}},
        {"SliderMultiplier:5\nSliderTickRate:0\nCircleSize:-1\nHPDrainRate:12\n", {10, 0, 5, 5, 3.6f, 0.5f}},
        {"SliderMultiplier:0.1\nSliderTickRate:20\nOverallDifficulty:15\n", {5, 5, 10, 10, 0.4f, 8}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_ok(v14(std::string("[Difficulty]\n") + c.body)).difficulty, c.expected) << c.body;
    }
    const auto nan = parse_ok(v14("[Difficulty]\nCircleSize:nan\n")).difficulty;
    // NaN passes through the clamp instead of turning into one of its bounds.
    EXPECT_TRUE(std::isnan(nan.circle_size));
}

TEST(ParseBeatmap, ComboColoursKeepFileOrder) {
    const auto map = parse_ok(v14("[Colours]\n"
                                  "Combo2 : 10,20,30\n"
                                  "Combo1 : 300,-5,7\n"
                                  "Combo3 : 1,2\n"
                                  "SliderBorder : 9,9,9\n"
                                  "Combo : 4,5,6,7\n"));
    // Combo2 comes first because it was written first; the numbers do not reorder. Channels are
    // clamped, so 300,-5,7 becomes 255,0,7. Two channels are too few and the line is dropped, a
    // fourth is ignored, and a plain "Combo" without a number is accepted.
    EXPECT_EQ(map.combo_colours, (std::vector<tarnwick::ComboColour>{{10, 20, 30}, {255, 0, 7}, {4, 5, 6}}));
}

TEST(ParseBeatmap, Events) {
    const auto map = parse_ok(v14("[Events]\n"
                                  "//Background and Video events\n"
                                  "0,0,\"bg.jpg\",0,0\n"
                                  "Video,500,\"clip.avi\"\n"
                                  "0,0,\"second.jpg\",0,0\n"
                                  "Video,0,\"other.avi\"\n"
                                  "2,1000,3000\n"
                                  " 2 ,5000,4000\n"
                                  "2,100\n"
                                  "Break,1,2\n"));
    // The first background and the first video win; the later ones are ignored.
    EXPECT_EQ(map.background, "bg.jpg");
    EXPECT_EQ(map.video, (tarnwick::VideoEvent{"clip.avi", 500}));
    // A break that ends before it starts is stretched to zero length: 5000,4000 becomes 5000,5000.
    // The line without an end is dropped, and so is the one spelled "Break", although the word
    // "Video" is accepted.
    EXPECT_EQ(map.breaks, (std::vector<tarnwick::BreakPeriod>{{1000, 3000}, {5000, 5000}}));

    struct Case {
        const char* line;
        std::optional<std::string> background;
        std::optional<tarnwick::VideoEvent> video;
    };
    // Quotes protect a comma inside a file name, while an unquoted name ends at the comma. An
    // empty or missing name yields no event, and "1" means the same as "Video".
    const Case cases[] = {
        {"0,0,bg.png", "bg.png", std::nullopt},
        {"0,0,bg.png,10,20", "bg.png", std::nullopt},
        {"0,0,\"\"", std::nullopt, std::nullopt},
        {"1,-210,\"intro.mp4\"", std::nullopt, tarnwick::VideoEvent{"intro.mp4", -210}},
        {"Video,100,\"a, b.avi\",0,0", std::nullopt, tarnwick::VideoEvent{"a, b.avi", 100}},
        {"Video,100,plain.avi,0,0", std::nullopt, tarnwick::VideoEvent{"plain.avi", 100}},
        {"Video,100", std::nullopt, std::nullopt},
        {"Video,100,\"\"", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto m = parse_ok(v14(std::string("[Events]\n") + c.line + "\n"));
        EXPECT_EQ(m.background, c.background) << c.line;
        EXPECT_EQ(m.video, c.video) << c.line;
    }
}

TEST(ParseBeatmap, TimingAndDifficultyPoints) {
    const auto map = parse_ok(v14("[TimingPoints]\n"
                                  "1000,500,4,2,0,100,1,0\n"
                                  "1000,-50,4,2,0,100,0,0\n"
                                  "2000,-50,4,2,0,100,0,0\n"   // same velocity: dropped
                                  "3000,junk,4,2,0,100,0,0\n"  // NaN beat: no ticks
                                  "4000,-100,4,2,0,100,0,0\n"
                                  "4000,-200,4,2,0,100,0,0\n"
                                  "500,300\n"                  // uninherited, out of order
                                  "600\n"));
    // Three of the eight lines are uninherited: the one flagged 1 and the two too short to have a
    // flag. They come out sorted by time, although 500 and 600 were written last.
    ASSERT_EQ(map.timing_points.size(), 3u);
    EXPECT_EQ(map.timing_points[0].time, 500);
    EXPECT_EQ(map.timing_points[1].time, 600);
    // The line holds only a time, so its beat length reads as 0.
    EXPECT_EQ(map.timing_points[1].beat_length, 0.0);
    EXPECT_EQ(map.timing_points[2].time, 1000);
    EXPECT_EQ(map.timing_points[2].beat_length, 500);

    struct Point { double time, velocity; bool ticks; };
    // Velocity is -100 divided by a negative beat length: -50 gives 2 and -200 gives 0.5. At 1000
    // and at 4000 the later line replaces the earlier one. 600 adds no point because it repeats
    // the velocity of 500, and 3000 remains because its NaN beat turns ticks off.
    const std::vector<Point> expected{{500, 1, true}, {1000, 2, true}, {3000, 1, false}, {4000, 0.5, true}};
    ASSERT_EQ(map.difficulty_points.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(map.difficulty_points[i].time, expected[i].time) << i;
        EXPECT_EQ(map.difficulty_points[i].slider_velocity, expected[i].velocity) << i;
        EXPECT_EQ(map.difficulty_points[i].generate_ticks, expected[i].ticks) << i;
    }

    const auto nan = parse_ok(v14("[TimingPoints]\n1000,nope\n"));
    // A NaN beat on an uninherited line still makes a timing point; it shows in the difficulty
    // point as velocity 1 without ticks.
    ASSERT_EQ(nan.timing_points.size(), 1u);
    EXPECT_TRUE(std::isnan(nan.timing_points[0].beat_length));
    EXPECT_EQ(nan.difficulty_points[0].slider_velocity, 1.0);
    EXPECT_FALSE(nan.difficulty_points[0].generate_ticks);
}

TEST(ParseBeatmap, OldVersionsShiftObjectAndTimingTimes) {
    const auto map = parse_ok("osu file format v3\n"
                              "[Editor]\nBookmarks: 100\n"
                              "[Events]\n2,1000,2000\n"
                              "[TimingPoints]\n100,500\n"
                              "[HitObjects]\n256,192,1000,8,0,2000\n");
    // Version 3 times move by 24 ms: 100 becomes 124, and the spinner below runs from 1024 to
    // 2024. Breaks and bookmarks are not moved.
    EXPECT_EQ(map.timing_points.at(0).time, 124);
    EXPECT_EQ(map.hit_objects.at(0).start_time, 1024);
    EXPECT_EQ(map.hit_objects.at(0).spinner()->end_time, 2024);
    EXPECT_EQ(map.breaks.at(0), (tarnwick::BreakPeriod{1000, 2000}));
    EXPECT_EQ(map.bookmarks, std::vector<double>{100});
    EXPECT_EQ(map.hit_samples.at(0).start_time, 1000);  // samples keep the written time
}

TEST(ParseBeatmap, HitObjectsSortedStably) {
    const auto map = parse_ok(v14("[HitObjects]\n"
                                  "1,0,300,1,0\n"
                                  "2,0,100,1,0\n"
                                  "3,0,300,1,0\n"
                                  "4,0,nan,1,0\n"
                                  "5,0,200,1,0\n"));
    // The x coordinate serves as each object's label, numbering the lines in file order.
    std::vector<float> xs;
    for (const auto& o : map.hit_objects) xs.push_back(o.position.x);
    // Objects 1 and 3 share time 300 and keep their file order. Object 4 has a NaN time and goes
    // last, instead of upsetting the order of the others.
    EXPECT_EQ(xs, (std::vector<float>{2, 5, 1, 3, 4}));
    EXPECT_EQ(map.hit_samples.size(), 5u);
}

TEST(ParseBeatmap, OtherModesAreRefused) {
    const char* const message = "only osu!standard beatmaps are supported (mode 1)";
    // The mode arrives after an object has already been read, and must still refuse the map.
    const auto after = tarnwick::parse_beatmap(v14("[HitObjects]\n0,0,0,1,0\n[General]\nMode: 1\n"));
    ASSERT_FALSE(after);
    EXPECT_EQ(after.error().message(), message);
    // A mania hold note is no osu! object, but the known mode is the reason given.
    const auto mania = tarnwick::parse_beatmap(v14("[General]\nMode: 3\n[HitObjects]\n64,192,0,128,0,500:0:0:0:0:\n"));
    ASSERT_FALSE(mania);
    EXPECT_EQ(mania.error().message(), "only osu!standard beatmaps are supported (mode 3)");
    EXPECT_EQ(tarnwick::parse_beatmap(v14("[General]\nMode: 256\n"))->mode, 0);  // low 8 bits
}

TEST(ParseBeatmap, CommentsAndOddLines) {
    const auto map = parse_ok(v14("[General]\n"
                                  "// whole line comment\n"
                                  "StackLeniency: 0.5 // trailing\n"
                                  "NoColonHere\n"
                                  "[Unknown]\n"
                                  "StackLeniency: 0.1\n"
                                  "[HitObjects]\n"
                                  "// 0,0,0,128,0\n"
                                  "0,0,0,1,0 // comment\n"));
    // The 0.1 under [Unknown] does not reach this field, and the trailing comment does not spoil
    // the number.
    EXPECT_EQ(map.stack_leniency, 0.5f);
    // The commented-out object line is skipped, not parsed.
    EXPECT_EQ(map.hit_objects.size(), 1u);

    // A HitObjects header or object on the last line, with or without a line feed, CR LF or blank
    // lines after it.
    struct Case {
        std::string_view body;
        std::size_t objects;
    };
    const Case cases[] = {
        {"[HitObjects]", 0},
        {"[HitObjects]\n", 0},
        {"[HitObjects]\r\n\r\n", 0},
        {"[HitObjects]\n0,0,0,1,0", 1},
        {"[HitObjects]\r\n0,0,0,1,0\r\n10,10,5,1,0\r\n", 2},
        {"[HitObjects]\n0,0,0,1,0\n\n \n", 1},
    };
    for (const auto& c : cases) {
        const auto odd = parse_ok(v14(c.body));
        EXPECT_EQ(odd.hit_objects.size(), c.objects) << c.body;
        // Samples must stay one for one with objects, even when the last line has no line feed.
        EXPECT_EQ(odd.hit_samples.size(), c.objects) << c.body;
    }
}

TEST(TrimQuotes, StripsOuterQuotesAroundAnInnerQuote) {
    // Two quotes go from each end, while the one between the letters stays.
    EXPECT_EQ(tarnwick::trim_quotes("\"\"a\"b\"\""), "a\"b");
    // An odd number of quotes and nothing else trims down to empty.
    EXPECT_EQ(tarnwick::trim_quotes("\"\"\""), "");
    EXPECT_EQ(tarnwick::trim_quotes("plain"), "plain");
}

} // namespace
