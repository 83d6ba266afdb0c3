// The skin object with the built-in skin alone.

#include "quillon/skin/skin.hpp"

#include <gtest/gtest.h>

namespace quillon::skin::skin_test {
namespace {

TEST(BuiltInSkin, Answers) {
    // No folder means the built-in skin alone.
    auto loaded = load_skin(std::nullopt);
    ASSERT_TRUE(loaded);
    Skin& skin = *loaded;
    EXPECT_EQ(skin.name(), "osu! \"argon\"");
    EXPECT_FALSE(skin.is_legacy());
    EXPECT_FALSE(skin.sample("normal-hitnormal"));
    EXPECT_EQ(skin.config().version, 2.7);

    const auto list = skin.lookup(lookup::GlobalColour{GlobalSkinColour::ComboColours});
    // Index 1 is the colour list. Stopping here on a mismatch keeps the std::get below from
    // throwing.
    ASSERT_TRUE(list && list->index() == 1);
    const auto& colours = std::get<std::vector<Colour>>(*list);
    ASSERT_EQ(colours.size(), 6u);
    EXPECT_EQ(colours[0], colour_from_bytes(241, 116, 0));
    // Combo indices wrap around the six colours: 6 % 6 = 0 and 11 % 6 = 5.
    EXPECT_EQ(std::get<Colour>(*skin.lookup(lookup::ComboColour{6})), colours[0]);
    EXPECT_EQ(std::get<Colour>(*skin.lookup(lookup::ComboColour{11})), colours[5]);
    EXPECT_FALSE(skin.lookup(lookup::GlobalColour{GlobalSkinColour::MenuGlow}));
    // The version is known to config() but is not given out as a setting, so a lookup finds
    // nothing.
    EXPECT_FALSE(skin.lookup(lookup::Setting{SkinSetting::Version}));
    EXPECT_FALSE(skin.lookup(lookup::CustomColour{"SliderBorder"}));
}

TEST(BuiltInSkin, TexturesOnlyAfterTheAtlasBuild) {
    Skin skin;
    EXPECT_FALSE(skin.texture("approachcircle"));
    const auto images = skin.collect_atlas_textures();
    // Fatal on a mismatch, because the lines below index the list directly.
    ASSERT_EQ(images.size(), 3u);
    EXPECT_EQ(images[0].name, "cursortrail");
    EXPECT_EQ(images[0].image.width, 10u);
    EXPECT_EQ(images[1].name, "repeat-edge-piece");
    EXPECT_EQ(images[1].image.width, 200u);
    EXPECT_EQ(images[2].name, "approachcircle");
    EXPECT_EQ(images[2].image.rgba.size(), 256u * 256u * 4u);

    std::vector<AtlasSkinEntry> entries;
    for (std::uint32_t i = 0; i < images.size(); ++i) {
        // The position serves as the key, so approachcircle, third in the list, is expected back
        // with key 2.
        entries.push_back({images[i].name, SkinTexture{i, images[i].image.width, images[i].image.height, 1.0f}});
    }
    // Textures are answered only from these entries; before this call the same name gave nothing.
    skin.accept_atlas_entries(entries);
    const auto found = skin.texture("approachcircle");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->key, 2u);
    EXPECT_EQ(found->width, 256u);
    // Built-in names must match exactly: case is not folded, and an @2x name does not fall back to
    // the plain one.
    EXPECT_FALSE(skin.texture("ApproachCircle"));
    EXPECT_FALSE(skin.texture("approachcircle@2x"));
}

TEST(SkinSettings, Keys) {
    EXPECT_EQ(skin_setting_key(SkinSetting::Version), "Version");
    EXPECT_EQ(skin_setting_key(SkinSetting::HitCirclePrefix), "HitCirclePrefix");
    EXPECT_EQ(skin_setting_key(SkinSetting::InputOverlayText), "InputOverlayText");
}

} // namespace
} // namespace quillon::skin::skin_test
