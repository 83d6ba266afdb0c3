// The skin.ini and [Mania] readers on skin.ini files written by skin makers and by osu!'s tests.

#include "quillon/skin/decoder.hpp"
#include "quillon/skin/ini_text.hpp"
#include "quillon/skin/mania_config.hpp"
#include "tools/testing/fixtures.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace quillon::skin::ini_fixture_test {
namespace {

using lumo::testing::fixture;
using lumo::testing::fixtures_dir;

// Runs real skin.ini files through text conversion and then both decoders, and compares the
// results with values known for each file. One test walks the whole test data and checks only what
// must hold for each record; the others pin exact names, colours and sizes of chosen files. They
// share read, which gives the converted text, the general settings and the [Mania] records
// together. Paths are joined to this folder and resolved by fixture.
const auto resources = std::filesystem::path("ppy-osu/osu.Game.Tests/Resources");
// Column widths and hit positions come out of the decoder multiplied by this, so a 20 in the file
// is expected as s * 20. Column line widths are compared unscaled.
constexpr float s = mania_position_scale;

struct Read {
    IniText text;
    SkinConfig config;
    std::vector<ManiaConfig> mania;
};

// Both decoders work on the same converted text, never on the raw bytes, so a UTF-16 file reaches
// them in the form they read. The text is moved into the result only after both have used it.
Read read(const std::filesystem::path& path) {
    auto text = skin_ini_text(lumo::testing::read_file(path));
    auto config = decode_skin_ini(text.text);
    auto mania = decode_mania_sections(text.text);
    return {std::move(text), std::move(config), std::move(mania)};
}

TEST(SkinIniFixtures, EveryIniDecodes) {
    LUMO_REQUIRE_FIXTURE(fixture(resources));
    std::size_t files = 0;
    // The walk covers the whole test data, not just the resources folder whose presence is
    // required above.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(fixtures_dir())) {
        const auto name = entry.path().filename().string();
        if (!entry.is_regular_file() || entry.path().extension() != ".ini" || name == "storage.ini") continue;
        ++files;
        const auto got = read(entry.path());
        EXPECT_TRUE(got.config.version) << entry.path();
        for (const auto& record : got.mania) {
            EXPECT_LE(record.keys, max_mania_keys) << entry.path();
            // Lines stand on both sides of the columns and gaps between them: four keys have five
            // line widths, three spacings and four column widths. The sizes are unsigned, so zero
            // keys needs its own case for spacing; 0 - 1 would wrap to a huge number.
            EXPECT_EQ(record.column_line_width.size(), record.keys + 1) << entry.path();
            EXPECT_EQ(record.column_spacing.size(), record.keys == 0 ? 0 : record.keys - 1) << entry.path();
            EXPECT_EQ(record.column_width.size(), record.keys) << entry.path();
        }
    }
    // A lower bound, so new files can join the test data while a walk that finds almost nothing
    // still fails.
    EXPECT_GE(files, 34u);
}

TEST(SkinIniFixtures, Utf16SkinWithNineKeysLines) {
    const auto path = fixture("BeamPoints-OSU_BeatMaps/Skins/AS - Zero Two Redo/skin.ini");
    LUMO_REQUIRE_FIXTURE(path);
    const auto got = read(path);
    EXPECT_EQ(got.text.encoding, IniEncoding::Utf16Le);
    EXPECT_EQ(got.text.replaced, 0u);
    EXPECT_EQ(got.config.name, "AA - Zero Two Redone");
    EXPECT_EQ(got.config.author, "downy");
    EXPECT_EQ(got.config.version, 2.5);
    EXPECT_EQ(got.config.combo_colours,
              (std::vector<Colour>{colour_from_bytes(241, 80, 80), colour_from_bytes(157, 157, 157),
                                   colour_from_bytes(213, 107, 117), colour_from_bytes(180, 180, 180)}));
    EXPECT_EQ(got.config.custom_colours.at("MenuGlow"), colour_from_bytes(100, 100, 100));
    // Raw values stay text, so the number is compared as a string.
    EXPECT_EQ(got.config.raw_values.at("ComboOverlap"), "10");
    ASSERT_EQ(got.mania.size(), 9u);
    for (std::size_t i = 0; i < 9; ++i) {
        const auto& record = got.mania[i];
        // The records follow the file's order, from nine keys down to one.
        EXPECT_EQ(record.keys, 9 - i);
        // Each record's list has one more entry than the line gives: the last keeps its default.
        std::vector<float> widths(record.keys + 1, 0.0f);
        // For nine keys this gives nine zeros followed by a 2.
        widths.back() = 2.0f;
        EXPECT_EQ(record.column_line_width, widths) << record.keys;
    }
}

TEST(SkinIniFixtures, OsuTestSkins) {
    LUMO_REQUIRE_FIXTURE(fixture(resources));
    const auto skin = read(fixture(resources / "skin.ini")).config;
    EXPECT_EQ(skin.name, "test skin");
    EXPECT_EQ(skin.raw_values.at("TestLookup"), "TestValue");
    EXPECT_EQ(skin.combo_colours,
              (std::vector<Colour>{colour_from_bytes(142, 199, 255), colour_from_bytes(255, 128, 128),
                                   colour_from_bytes(128, 255, 255), colour_from_bytes(100, 100, 100)}));

    const auto spaced = read(fixture(resources / "skin-with-space.ini")).config;
    EXPECT_EQ(spaced.version, 2.0);
    // Version goes to its own field and leaves no raw value behind.
    EXPECT_TRUE(spaced.raw_values.empty());

    // The same number that the word "latest" stands for in a Version line.
    EXPECT_EQ(read(fixture(resources / "skin-latest.ini")).config.version, 2.7);
    EXPECT_EQ(read(fixture(resources / "encode-edge-case-skin-6.ini")).config.name,
              "Bullet Hell Monday Finale [\xE5\xBC\xBE\xE5\xB9\x95\xE6\x9C\x88\xE6\x9B\x9C\xE6\x97\xA5"
              "\xE7\xB5\x82\xE7\xAB\xA0]");
}

TEST(SkinIniFixtures, OsuTestManiaSkins) {
    LUMO_REQUIRE_FIXTURE(fixture(resources));
    const auto broken = read(fixture(resources / "mania-skin-broken-array.ini")).mania;
    ASSERT_EQ(broken.size(), 1u);
    // Five values belong to a four-key record. The 0 in second place neither shifts nor cuts off
    // the values after it. The extra parentheses keep the macro from splitting the list at its
    // commas.
    EXPECT_EQ(broken[0].column_line_width, (std::vector<float>{3, 0, 3, 3, 3}));

    const auto duplicate = read(fixture(resources / "mania-skin-duplicate.ini")).mania;
    ASSERT_EQ(duplicate.size(), 1u);
    // Round brackets make four copies of one value; braces would make a list of two. The floats
    // are compared exactly, so the expectation is worked out with the same scale.
    EXPECT_EQ(duplicate[0].column_width, std::vector<float>(4, s * 20.0f));
    EXPECT_EQ(duplicate[0].hit_position, s * 20.0f);

    const auto extra = read(fixture(resources / "mania-skin-extra-data.ini")).mania;
    ASSERT_EQ(extra.size(), 1u);
    EXPECT_EQ(extra[0].column_width, std::vector<float>(4, s * 10.0f));
    EXPECT_EQ(extra[0].hit_position, s * 10.0f);

    const auto multiple = read(fixture(resources / "mania-skin-multiple.ini")).mania;
    ASSERT_EQ(multiple.size(), 2u);
    EXPECT_EQ(multiple[0].keys, 4u);
    // Each record keeps its own sizes: width 10 for the four-key one, 20 for the two-key one.
    EXPECT_EQ(multiple[0].column_width, std::vector<float>(4, s * 10.0f));
    EXPECT_EQ(multiple[1].keys, 2u);
    EXPECT_EQ(multiple[1].column_width, std::vector<float>(2, s * 20.0f));
    EXPECT_EQ(multiple[1].hit_position, s * 20.0f);

    const auto many = read(fixture(resources / "encode-edge-case-skin-4.ini")).mania;
    std::vector<std::uint64_t> keys;
    for (const auto& record : many) keys.push_back(record.keys);
    EXPECT_EQ(keys, (std::vector<std::uint64_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 14, 16, 18}));
    // This would also hold for an empty list, so it relies on the key counts checked just above.
    EXPECT_TRUE(std::ranges::all_of(many, &ManiaConfig::keys_under_notes));
}

TEST(SkinIniFixtures, O2JamSkin) {
    const auto folder = fixture("kien8995-osu-win/Skins/osu-skin_o2jam");
    LUMO_REQUIRE_FIXTURE(folder);
    const auto mania = read(folder / "skin.ini").mania;
    std::vector<std::uint64_t> keys;
    for (const auto& record : mania) keys.push_back(record.keys);
    EXPECT_EQ(keys, (std::vector<std::uint64_t>{4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(mania[0].column_width, std::vector<float>(4, s * 50.0f));
    EXPECT_EQ(mania[0].hit_position, s * 90.0f);
    // Mania colours keep their fourth number as alpha, 230 here, unlike lines in [Colours], where
    // a fourth number is dropped.
    EXPECT_EQ(mania[0].colours.at("Colour1"), colour_from_bytes(0, 0, 0, 230));
    EXPECT_EQ(mania[0].colours.at("ColourBarline"), colour_from_bytes(255, 255, 255, 150));
    // The per-count files hold no [Mania] header: nothing in them is a mania line.
    for (const char* name : {"4K.ini", "5K.ini", "6K.ini", "7K.ini", "8K.ini"}) {
        EXPECT_TRUE(read(folder / name).mania.empty()) << name;
    }
}

} // namespace
} // namespace quillon::skin::ini_fixture_test
