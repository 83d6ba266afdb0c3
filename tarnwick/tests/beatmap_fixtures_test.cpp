// The reader against beatmaps written by osu! players, editors and osu! itself.

#include "tarnwick/beatmap.hpp"
#include "tarnwick/samples.hpp"
#include "tools/testing/fixtures.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <regex>

namespace {

namespace fs = std::filesystem;
using lumo::testing::fixture;
using lumo::testing::read_file;

// Both paths are relative; fixture() resolves them.
const fs::path resources = "ppy-osu/osu.Game.Tests/Resources";
const fs::path conversions = "ppy-osu/osu.Game.Rulesets.Osu.Tests/Resources/Testing/Beatmaps";

// The mode a file declares, found without the reader: the last "Mode:" line.
int declared_mode(const std::string& text) {
    // Requiring the start of the text or a line feed before "Mode" keeps the word from counting in
    // the middle of a line. Static, so the pattern is compiled once although this runs for every
    // fixture.
    static const std::regex mode_line(R"((^|\n)[ \t]*Mode[ \t]*:[ \t]*(\d+))");
    int mode = 0;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), mode_line); it != std::sregex_iterator(); ++it) {
        // Later lines overwrite earlier ones, and only the low 8 bits count: 256 becomes mode 0.
        // With no such line the result stays 0.
        mode = std::stoi((*it)[2]) & 0xFF;
    }
    return mode;
}

// Reports a failed read with the fixture's path, then hands back an empty Beatmap so the caller
// can go on. Callers therefore assert that a list is long enough, or an optional set, before
// reaching into it.
tarnwick::Beatmap parse_fixture(const fs::path& relative) {
    auto map = tarnwick::parse_beatmap(read_file(fixture(relative)));
    EXPECT_TRUE(map.has_value()) << relative << ": " << (map ? "" : map.error().message());
    return map ? std::move(*map) : tarnwick::Beatmap{};
}

// Walks the whole fixture tree and takes the expected outcome from declared_mode, so the reader is
// not judged by its own idea of the mode.
TEST(BeatmapFixtures, EveryFileReadsOrIsRefusedForItsMode) {
    LUMO_REQUIRE_FIXTURE(lumo::testing::fixtures_dir());
    std::size_t files = 0, refused = 0;
    for (const auto& entry : fs::recursive_directory_iterator(lumo::testing::fixtures_dir())) {
        if (!entry.is_regular_file() || entry.path().extension() != ".osu") continue;
        ++files;
        const auto text = read_file(entry.path());
        const auto map = tarnwick::parse_beatmap(text);
        const int mode = declared_mode(text);
        if (mode != 0) {
            ++refused;
            // Fatal, because the error is read next and exists only when parsing failed.
            ASSERT_FALSE(map.has_value()) << entry.path();
            EXPECT_EQ(map.error().message(),
                      "only osu!standard beatmaps are supported (mode " + std::to_string(mode) + ")")
                << entry.path();
            // A refused file has no objects to walk.
            continue;
        }
        ASSERT_TRUE(map.has_value()) << entry.path() << ": " << map.error().message();
        for (const auto& object : map->hit_objects) {
            if (const auto* slider = object.slider()) {
                const auto& path = slider->path;
                // The midpoint lookup that follows discards its result: it only has to complete
                // for each slider, whatever shape the fixture gives it.
                EXPECT_EQ(path.cumulative_length().empty(), false) << entry.path();
                (void)path.position_at(0.5);
            }
        }
    }
    // Without a minimum, an empty or misplaced directory would pass with no file checked.
    EXPECT_GT(files, 150u);
    // Shows that the refusal branch ran at least once.
    EXPECT_GT(refused, 0u);
}

// The beatmap reader hands each hit object line to the sample reader already cut at its commas;
// the samples are those of the sample reader alone, line by line, on every file, comments and all.
TEST(BeatmapFixtures, HitSamplesAsTheSampleReaderAloneReadsThem) {
    LUMO_REQUIRE_FIXTURE(lumo::testing::fixtures_dir());
    std::size_t maps = 0;
    for (const auto& entry : fs::recursive_directory_iterator(lumo::testing::fixtures_dir())) {
        if (!entry.is_regular_file() || entry.path().extension() != ".osu") continue;
        const auto text = read_file(entry.path());
        const auto map = tarnwick::parse_beatmap(text);
        // Refused maps have nothing to compare; the test above covers their errors.
        if (!map) continue;
        ++maps;
        // The second reading starts from the same raw text and shares no result with the first.
        const auto alone = tarnwick::resolve_hit_samples(text);
        EXPECT_EQ(map->sample_points, alone.sample_points) << entry.path();
        // Fatal, since the loop indexes both lists with the same i.
        ASSERT_EQ(map->hit_samples.size(), alone.hit_samples.size()) << entry.path();
        for (std::size_t i = 0; i < alone.hit_samples.size(); ++i) {
            const auto &a = map->hit_samples[i], &b = alone.hit_samples[i];
            EXPECT_TRUE(a.start_time == b.start_time && a.end_time == b.end_time && a.hitsound == b.hitsound &&
                        a.slides == b.slides && a.sample == b.sample && a.node_sounds == b.node_sounds &&
                        a.node_samples == b.node_samples)
                << entry.path() << " object " << i;
        }
    }
    // Counts only maps that were really compared, so mass refusals cannot make this pass.
    EXPECT_GT(maps, 100u);
}

// One long real map with its values pinned, covering the header, metadata, events and objects
// together.
TEST(BeatmapFixtures, Marathon) {
    const auto path = resources / "Within Temptation - The Unforgiving (Armin) [Marathon].osu";
    LUMO_REQUIRE_FIXTURE(fixture(path));
    const auto map = parse_fixture(path);
    EXPECT_EQ(map.format_version, 9);
    EXPECT_EQ(map.hit_objects.size(), 6503u);
    // One sample entry for each hit object.
    EXPECT_EQ(map.hit_samples.size(), 6503u);
    EXPECT_EQ(map.title, "The Unforgiving");
    // Must hold before the video is dereferenced.
    ASSERT_TRUE(map.video);
    EXPECT_EQ(map.video->file_name, "Mother Maiden_xvid_003.avi");
    // A negative offset is kept, not raised to zero.
    EXPECT_EQ(map.video->start_offset, -300);
    EXPECT_EQ(map.background, "Within-Temptation.png");
    EXPECT_FALSE(map.breaks.empty());
    // Equal start times are allowed; only a step backwards fails.
    EXPECT_TRUE(std::ranges::is_sorted(map.hit_objects, {}, &tarnwick::ParsedHitObject::start_time));
}

TEST(BeatmapFixtures, BrokenHeadersAndOddValues) {
    LUMO_REQUIRE_FIXTURE(fixture(resources));
    struct Case {
        const char* file;
        int version;
        // Null leaves the title unchecked, whereas "" demands that it be empty.
        const char* title;
    };
    const Case cases[] = {
        {"corrupted-header.osu", 14, "Beatmap with corrupted header"},
        // The byte-order mark also hides the first section header.
        {"missing-header.osu", 14, ""},
        {"empty-line-instead-of-header.osu", 14, "The dog ate the file header"},
        {"beatmap-version-4.osu", 4, nullptr},
    };
    for (const auto& c : cases) {
        const auto map = parse_fixture(resources / c.file);
        EXPECT_EQ(map.format_version, c.version) << c.file;
        if (c.title) {
            EXPECT_EQ(map.title, c.title) << c.file;
        }
    }

    // The next two files differ in coordinate precision: the first keeps its fractions, the second
    // gives whole pixels.
    const auto lazer = parse_fixture(resources / "hitobject-coordinates-lazer.osu");
    ASSERT_FALSE(lazer.hit_objects.empty());
    EXPECT_EQ(lazer.hit_objects[0].position, (tarnwick::Vec2{256.99853f, 256.001f}));
    const auto legacy = parse_fixture(resources / "hitobject-coordinates-legacy.osu");
    ASSERT_FALSE(legacy.hit_objects.empty());
    EXPECT_EQ(legacy.hit_objects[0].position, (tarnwick::Vec2{256, 256}));

    const auto combo = parse_fixture(resources / "hitobject-combo-offset.osu");
    ASSERT_GE(combo.hit_objects.size(), 2u);
    EXPECT_EQ(combo.hit_objects[0].combo_offset, 3);
    EXPECT_TRUE(combo.hit_objects[2].new_combo);  // the circle after a spinner

    const auto nan = parse_fixture(resources / "nan-control-points.osu");
    ASSERT_EQ(nan.timing_points.size(), 2u);
    // NaN is unequal even to itself, so an equality check could not pass here.
    EXPECT_TRUE(std::isnan(nan.timing_points[0].beat_length));
    // The NaN before it does not spoil the following point.
    EXPECT_EQ(nan.timing_points[1].beat_length, 500);
}

// osu!'s own conversion of these maps lists each slider's tail: the head plus the path's end
// (or its start after an even number of spans).
TEST(BeatmapFixtures, SliderEndsMatchOsusConversion) {
    LUMO_REQUIRE_FIXTURE(fixture(conversions));
    const char* const names[] = {"basic", "colinear-perfect-curve", "multi-segment-slider", "nan-slider",
                                 "repeat-slider", "slider-paths-edge-case", "slider-ticks",
                                 "slider-ticks-edge-case", "uneven-repeat-slider", "1341554"};
    for (const char* name : names) {
        const auto map = parse_fixture(conversions / (std::string(name) + ".osu"));
        // Entries are paired with the map's hit objects by index, so both lists must have the same
        // order and length.
        const auto expected = nlohmann::json::parse(
            read_file(fixture(conversions / (std::string(name) + "-expected-conversion.json"))))["Mappings"];
        ASSERT_EQ(expected.size(), map.hit_objects.size()) << name;
        std::size_t sliders = 0;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const auto& object = map.hit_objects[i];
            const auto* slider = object.slider();
            if (!slider) continue;
            ++sliders;
            // The last nested object of the expected slider is its tail.
            const auto& tail = expected[i]["Objects"].back();
            // Spans are repeats plus one. No repeat gives 1 span, which ends at the path's end
            // (1.0); one repeat gives 2 spans, which return to its start (0.0).
            const bool odd_spans = (slider->repeat_count + 1) % 2 == 1;
            // Path positions are relative to the head, so the object's position is added.
            const auto end = object.position + slider->path.position_at(odd_spans ? 1.0 : 0.0);
            // Within a quarter pixel: the arc flattening tolerance is 0.1 px.
            EXPECT_NEAR(end.x, tail["X"].get<double>(), 0.25) << name << " object " << i;
            EXPECT_NEAR(end.y, tail["Y"].get<double>(), 0.25) << name << " object " << i;
            // Start times get no tolerance, unlike the coordinates.
            EXPECT_EQ(expected[i]["StartTime"].get<double>(), object.start_time) << name << " object " << i;
        }
        // Each named map must contribute a slider, or its loop would have checked nothing.
        EXPECT_GT(sliders, 0u) << name;
    }
}

} // namespace
