// Real skin folders loaded as folder skins: file counts, names, samples and lookups worked out
// from their files.

#include "quillon/skin/legacy.hpp"
#include "quillon/tests/skin_folder_load.hpp"
#include "tools/testing/fixtures.hpp"

#include <gtest/gtest.h>

namespace quillon::skin::legacy_fixture_test {
namespace {

using lumo::testing::fixture;
using quillon::testing::load_skin_folder;

// The expected counts and values belong to the files in the fixture folder, so they change if that
// folder does.
TEST(SkinFolderFixtures, JuliansCustomSkin) {
    const auto folder = fixture("Natic-osu/Skins/~Julian's-Custom-Skin~");
    LUMO_REQUIRE_FIXTURE(folder);
    const auto skin = load_skin_folder(folder);
    EXPECT_EQ(skin.name(), "Miraie III");  // the trailing tab of its Name line is trimmed
    EXPECT_EQ(skin.config().version, 2.7);
    EXPECT_EQ(skin.images().size(), 89u);  // 89 .png files, "score-3@" among them
    EXPECT_EQ(skin.sounds().size(), 59u);  // 58 .wav and one .mp3
    // The file lies in the folder's root, so the full key "gameplay/normal-hitnormal" is absent
    // and the part after the slash finds it.
    EXPECT_EQ(skin.sample("Gameplay/normal-hitnormal"), folder / "normal-hitnormal.wav");
    EXPECT_EQ(skin.sample("combobreak"), folder / "combobreak.mp3");
    // Only the extension is cut from a file key, and has_image_file wants that key exactly. A skin
    // with just the "@2x" file therefore has no "sliderb" here, though texture() would look for
    // the "@2x" key too.
    EXPECT_TRUE(skin.has_image_file("sliderb@2x"));
    EXPECT_FALSE(skin.has_image_file("sliderb"));
    EXPECT_EQ(skin.lookup(lookup::GlobalColour{GlobalSkinColour::ComboColours}),
              SkinValue(std::vector<Colour>{colour_from_bytes(249, 209, 224)}));
    EXPECT_EQ(skin.lookup(lookup::Setting{SkinSetting::InputOverlayText}), SkinValue(colour_from_bytes(255, 109, 124)));
    // The fallback passed in is "x", so "default" can only have come from the skin's
    // configuration.
    EXPECT_EQ(skin.setting_path(SkinSetting::HitCirclePrefix, "x"), "default");
}

TEST(SkinFolderFixtures, FoldersWithoutAName) {
    struct Case {
        const char* folder;
        const char* name;
        double version;
        std::size_t images;
    };
    // With no usable name in the configuration, the skin takes the last part of its folder path.
    const Case cases[] = {
        {"ppy-osu/osu.Game.Rulesets.Osu.Tests/Resources/special-skin", "special-skin", 2.7, 29},
        {"ppy-osu/osu.Game.Rulesets.Osu.Tests/Resources/metrics-skin", "metrics-skin", 2.7, 15},
        {"ppy-osu/osu.Game.Tests/Resources/special-skin", "special-skin", 2.7, 21},
    };
    for (const auto& c : cases) {
        const auto folder = fixture(c.folder);
        LUMO_REQUIRE_FIXTURE(folder);
        const auto skin = load_skin_folder(folder);
        EXPECT_EQ(skin.name(), c.name) << c.folder;
        EXPECT_EQ(skin.config().version, c.version) << c.folder;
        EXPECT_EQ(skin.images().size(), c.images) << c.folder;
        // The index knows each image, yet texture() answers nothing until replace_textures has
        // supplied atlas entries.
        for (const auto& [key, path] : skin.images()) EXPECT_FALSE(skin.texture(key)) << key;
        EXPECT_FALSE(skin.texture("hitcircle"));
    }
    const auto special = load_skin_folder(fixture(cases[0].folder));
    // The answer differs from the fallback "default", which shows that the configured prefix is
    // used.
    EXPECT_EQ(special.setting_path(SkinSetting::HitCirclePrefix, "default"), "display");
}

TEST(SkinFolderFixtures, Utf16SkinIniLoads) {
    const auto folder = fixture("BeamPoints-OSU_BeatMaps/Skins/AS - Zero Two Redo");
    LUMO_REQUIRE_FIXTURE(folder);
    ::testing::internal::CaptureStderr();
    const auto skin = load_skin_folder(folder);
    // Replaced bytes are reported on stderr, so an empty capture shows that the UTF-16 text
    // decoded without a loss.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(skin.name(), "AA - Zero Two Redone");
    // The test must stop here when there is no skin.ini, since the next line dereferences the
    // optional.
    ASSERT_TRUE(skin.skin_ini());
    EXPECT_EQ(skin.skin_ini()->encoding, IniEncoding::Utf16Le);
    EXPECT_EQ(skin.mania().size(), 9u);
    EXPECT_EQ(skin.lookup(lookup::Setting{SkinSetting::Version}), SkinValue(2.5));
}

TEST(SkinFolderFixtures, CrlfSkinWithoutVersion) {
    const auto folder = fixture("BeamPoints-OSU_BeatMaps/Skins/Colourful-onodera");
    LUMO_REQUIRE_FIXTURE(folder);
    const auto skin = load_skin_folder(folder);
    EXPECT_EQ(skin.name(), "Colourful Onodera");
    // A skin.ini without a Version line means 1.0, whereas a folder without a skin.ini gets 2.7.
    EXPECT_EQ(skin.config().version, 1.0);
    // Version 1.0 is below 2.5, so the style defaults to 0; from 2.5 on it would be 3.
    EXPECT_EQ(skin.lookup(lookup::Mania{std::nullopt, 4, ManiaLookupKind::NoteBodyStyle}),
              SkinValue(value::NoteBodyStyle{0}));
}

TEST(SkinFolderFixtures, ManiaSkin) {
    const auto folder = fixture("kien8995-osu-win/Skins/osu-skin_o2jam");
    LUMO_REQUIRE_FIXTURE(folder);
    const auto skin = load_skin_folder(folder);
    // The key counts are collected before any lookup, because a lookup for an absent count adds a
    // record, even on a const skin.
    std::vector<std::uint64_t> keys;
    for (const auto& [count, record] : skin.mania()) keys.push_back(count);
    EXPECT_EQ(keys, (std::vector<std::uint64_t>{4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(skin.lookup(lookup::Mania{0, 4, ManiaLookupKind::ColumnColour}),
              SkinValue(colour_from_bytes(0, 0, 0, 230)));
    EXPECT_EQ(skin.lookup(lookup::Mania{3, 7, ManiaLookupKind::ColumnLightColour}),
              SkinValue(colour_from_bytes(255, 212, 0, 255)));
    // Widths in the file are scaled by 1.6, so 33 is answered as about 52.8.
    EXPECT_EQ(skin.lookup(lookup::Mania{3, 7, ManiaLookupKind::ColumnWidth}), SkinValue(mania_position_scale * 33.0f));
    EXPECT_EQ(skin.lookup(lookup::Mania{std::nullopt, 7, ManiaLookupKind::JudgementLine}), SkinValue(false));
    // The skin has no block for 10 keys, so the lookup makes a default record: columns 48 wide and
    // the judgement line on.
    EXPECT_EQ(skin.lookup(lookup::Mania{9, 10, ManiaLookupKind::ColumnWidth}), SkinValue(48.0f));
    EXPECT_EQ(skin.lookup(lookup::Mania{std::nullopt, 10, ManiaLookupKind::JudgementLine}), SkinValue(true));
    EXPECT_EQ(skin.mania().size(), 7u);  // the default record of 10 keys stays
}

} // namespace
} // namespace quillon::skin::legacy_fixture_test
