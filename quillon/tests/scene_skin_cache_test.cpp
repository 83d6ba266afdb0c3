// The scene's skin draw cache and the skin answers it is built from, on a skin folder made up in
// the test: a folder part that holds exactly the images and skin.ini values each case gives.

#include "quillon/lib/build_atlas.hpp"
#include "quillon/scene/scene.hpp"
#include "quillon/scene/skin_draw_cache.hpp"
#include "quillon/tests/fake_skin_folder.hpp"
#include "quillon/tests/game_support.hpp"

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace quillon::scene::skin_cache_test {
namespace {

using quillon::testing::FakeFolder;
using quillon::testing::folder_skin;

// A cache that fails to build is recorded as a test failure, but the caller still gets a default
// SkinDrawCache and runs on. EXPECT_TRUE is used because googletest's ASSERT macros return without
// a value, which a function with a result cannot do.
SkinDrawCache built(const skin::Skin& skin) {
    auto cache = build_skin_draw_cache(skin);
    EXPECT_TRUE(cache);
    return cache ? std::move(*cache) : SkinDrawCache{};
}

// The folder has no images and no settings, so these values are the fallbacks of
// build_skin_draw_cache. The tests below set single images or keys and see which of them move.
TEST(SkinDrawCache, EmptyFolderGivesTheDefaults) {
    const SkinDrawCache c = built(folder_skin({}));
    // A missing version counts the same as "latest", which the Switches test also reads as 2.7.
    EXPECT_EQ(c.version, 2.7);
    EXPECT_FALSE(c.hitcircle || c.cursor || c.spinner_top || c.slider_ball || c.follow_point);
    for (const auto& j : c.judgement_images) EXPECT_FALSE(j);
    EXPECT_FALSE(c.hitcircle_font || c.score_font);
    EXPECT_FALSE(c.allow_slider_ball_tint);
    EXPECT_EQ(c.slider_ball_colour, (Colour{1, 1, 1, 1}));
    EXPECT_EQ(c.slider_border_colour, (Colour{1, 1, 1, 1}));
    EXPECT_FALSE(c.slider_track_override);  // bodies take the combo colour
    // 100/255 has no exact binary form, so this allows for rounding, while the white colours above
    // compare exactly.
    EXPECT_FLOAT_EQ(c.spinner_background_colour.r, 100.0f / 255);
    EXPECT_TRUE(c.cursor_expand && c.cursor_centre && c.cursor_rotate && c.hit_circle_overlay_above_number);
    EXPECT_TRUE(c.spinner_blink);
    EXPECT_FALSE(c.cursor_without_middle || c.new_style_spinner);
}

// Each flag depends on two images: one has to be there and the other has to be missing.
// "cursormiddle" or "spinner-background" alone leaves its flag off, so a missing partner is not
// enough by itself.
TEST(SkinDrawCache, DerivedFlags) {
    struct Case {
        std::vector<std::string> images;
        bool without_middle, new_spinner;
    };
    for (const Case& c : {Case{{"cursor"}, true, false}, Case{{"cursor", "cursormiddle"}, false, false},
                          Case{{"cursormiddle"}, false, false}, Case{{"spinner-top"}, false, true},
                          Case{{"spinner-top", "spinner-background"}, false, false},
                          Case{{"spinner-background"}, false, false}}) {
        const SkinDrawCache cache = built(folder_skin(c.images));
        // The message gives the first image and how many come with it, for example "cursor +1". It
        // reads images[0], so a case needs at least one image.
        EXPECT_EQ(cache.cursor_without_middle, c.without_middle) << c.images[0] << " +" << c.images.size() - 1;
        EXPECT_EQ(cache.new_style_spinner, c.new_spinner) << c.images[0] << " +" << c.images.size() - 1;
    }
}

// Both switches default to on, and text that cannot be read keeps the default instead of turning
// them off.
TEST(SkinDrawCache, Switches) {
    struct Case {
        std::map<std::string, std::string> general;
        bool expand, blink;
    };
    // CursorExpand goes off for "0" and for "FALSE" in any case with spaces around it; "maybe"
    // leaves it on. SpinnerNoBlink is stored inverted: a nonzero number such as 1 or -3 makes
    // spinner_blink false, while "0", "soon" and the malformed "+-1" leave it true.
    for (const Case& c : {Case{{{"CursorExpand", "0"}}, false, true}, Case{{{"CursorExpand", "maybe"}}, true, true},
                          Case{{{"CursorExpand", " FALSE "}}, false, true}, Case{{{"CursorExpand", "1.0"}}, true, true},
                          Case{{{"SpinnerNoBlink", "1"}}, true, false}, Case{{{"SpinnerNoBlink", "0"}}, true, true},
                          Case{{{"SpinnerNoBlink", "soon"}}, true, true}, Case{{}, true, true},
                          Case{{{"SpinnerNoBlink", "+-1"}}, true, true}, Case{{{"SpinnerNoBlink", "-3"}}, true, false}}) {
        const SkinDrawCache cache = built(folder_skin({}, c.general));
        // A case has at most one key, so begin() names it. The empty map is handled first because
        // its begin() must not be dereferenced.
        const std::string what = c.general.empty() ? "none" : c.general.begin()->first + "=" + c.general.begin()->second;
        EXPECT_EQ(cache.cursor_expand, c.expand) << what;
        EXPECT_EQ(cache.spinner_blink, c.blink) << what;
    }
    // The word "true" is accepted as well as digits, and 2.5 is exact in binary, so the version
    // can be compared with EXPECT_EQ.
    const SkinDrawCache tinted = built(folder_skin({}, {{"AllowSliderBallTint", "true"}, {"Version", "2.5"}}));
    EXPECT_TRUE(tinted.allow_slider_ball_tint);
    EXPECT_EQ(tinted.version, 2.5);
    EXPECT_EQ(built(folder_skin({}, {{"Version", "latest"}})).version, 2.7);
}

TEST(SkinDrawCache, ColoursAnimationsAndFonts) {
    // One folder mixes the naming styles: ball frames numbered without a hyphen, the others with
    // one, a frame that exists only as @2x, and a follow circle with no number at all.
    const skin::Skin skin = folder_skin(
        {"sliderb0", "sliderb1@2x", "sliderb2", "sliderfollowcircle", "followpoint-0", "followpoint-1",
         "followpoint-2", "followpoint-3", "hit100-0", "hit100-1", "hit300", "default-3", "score-0", "score-9"},
        {{"AnimationFramerate", "20"}, {"HitCircleOverlap", "4"}},
        {{"SliderTrackOverride", {0.5f, 0.25f, 0, 1}}, {"SpinnerBackground", {0, 0, 1, 1}}});
    const SkinDrawCache c = built(skin);
    ASSERT_TRUE(c.slider_track_override);
    EXPECT_EQ(*c.slider_track_override, (Colour{0.5f, 0.25f, 0, 1}));
    EXPECT_EQ(c.spinner_background_colour, (Colour{0, 0, 1, 1}));

    ASSERT_TRUE(c.slider_ball);  // numbered directly, 60 per second, the skin's rate ignored
    EXPECT_EQ(c.slider_ball->frames.size(), 3u);
    // Scale belongs to the frame, not the animation: only sliderb1 comes from an @2x image.
    EXPECT_EQ(c.slider_ball->frames[1].scale, 2.0f);
    // This is 1000 / 60 as a double, compared exactly, so computing it another way that rounds
    // differently would fail here.
    EXPECT_EQ(c.slider_ball->frame_duration, 16.666666666666668);
    EXPECT_TRUE(c.slider_ball->looping);
    ASSERT_TRUE(c.follow_circle);  // the plain image as one frame
    EXPECT_EQ(c.follow_circle->frames.size(), 1u);
    ASSERT_TRUE(c.follow_point);
    EXPECT_EQ(c.follow_point->frames.size(), 4u);
    // Follow points do obey AnimationFramerate: 1000 ms / 20 = 50 ms a frame.
    EXPECT_EQ(c.follow_point->frame_duration, 50.0);

    // The array is ordered by result: hit100 fills index 2 and hit300 index 3. The folder has no
    // images for the first two, so they stay empty.
    EXPECT_FALSE(c.judgement_images[0]);
    EXPECT_FALSE(c.judgement_images[1]);
    ASSERT_TRUE(c.judgement_images[2]);
    EXPECT_EQ(c.judgement_images[2]->frames.size(), 2u);
    // A hit animation plays once, and like the slider ball it runs at 60 per second despite the
    // skin's rate of 20.
    EXPECT_FALSE(c.judgement_images[2]->looping);
    EXPECT_EQ(c.judgement_images[2]->frame_duration, 16.666666666666668);
    ASSERT_TRUE(c.judgement_images[3]);
    EXPECT_EQ(c.judgement_images[3]->frames.size(), 1u);

    ASSERT_TRUE(c.hitcircle_font);  // one digit is enough
    EXPECT_TRUE(c.hitcircle_font->digits[3]);
    // The other digits stay empty inside a font that exists, so code using the font has to test
    // each digit before drawing it.
    EXPECT_FALSE(c.hitcircle_font->digits[0]);
    EXPECT_FLOAT_EQ(c.hitcircle_font->overlap, 4.0f);
    ASSERT_TRUE(c.score_font);
    // HitCircleOverlap applies to the hit circle digits alone; the score digits keep an overlap of
    // 0.
    EXPECT_FLOAT_EQ(c.score_font->overlap, 0.0f);

    // Without a frame rate a looping animation lasts a second; a bad one counts as none.
    for (const char* rate : {"", "-1", "fast"}) {
        std::map<std::string, std::string> general;
        // The empty string stands for leaving the key out, while "-1" and "fast" are really passed
        // as values.
        if (*rate) general["AnimationFramerate"] = rate;
        const SkinDrawCache d = built(folder_skin({"followpoint-0", "followpoint-1", "followpoint-2", "followpoint-3"},
                                                  general));
        ASSERT_TRUE(d.follow_point) << rate;
        // One second shared by four frames: 1000 / 4 = 250 ms.
        EXPECT_EQ(d.follow_point->frame_duration, 250.0) << rate;
    }
}

// The model is empty, so the frames matter only for what they do to scene.skin_cache.
TEST(SkinDrawCache, BuiltByTheFrameOnlyForAFolder) {
    GameModel model;
    const TextureAtlas atlas;
    Snapshot snapshot;
    snapshot.time = 100;
    DrawBatch batch;
    Scene scene(model, 640, 480);

    const skin::Skin builtin;
    scene.draw(model, {atlas, builtin}, snapshot, batch);
    EXPECT_FALSE(scene.skin_cache);  // the built-in skin alone: procedural drawing

    auto folder = std::make_unique<FakeFolder>(std::vector<std::string>{"cursor"}, std::map<std::string, std::string>{});
    // The raw pointer is taken before the folder moves into the skin, which then owns it. It is
    // valid only as long as with_folder lives.
    FakeFolder* probe = folder.get();
    const skin::Skin with_folder(skin::argon_skin(), std::move(folder));
    scene.draw(model, {atlas, with_folder}, snapshot, batch);
    ASSERT_TRUE(scene.skin_cache);
    EXPECT_TRUE(scene.skin_cache->cursor_without_middle);
    // The first frame has built the cache by now, so this count is the baseline. The next frame
    // has a later time and the same skin, and must add no texture lookups.
    const int calls = probe->texture_calls;
    snapshot.time = 200;
    scene.draw(model, {atlas, with_folder}, snapshot, batch);
    EXPECT_EQ(probe->texture_calls, calls);  // asked once per skin, not per frame

    // After a skin change the next frame builds the cache of the new skin.
    scene.drop_skin_caches();
    EXPECT_FALSE(scene.skin_cache);
    // This skin adds "cursormiddle", which flips cursor_without_middle from true to false, so the
    // flag shows which skin the cache was built from.
    const skin::Skin other = folder_skin({"cursor", "cursormiddle"});
    scene.draw(model, {atlas, other}, snapshot, batch);
    ASSERT_TRUE(scene.skin_cache);
    EXPECT_FALSE(scene.skin_cache->cursor_without_middle);
}

// A real skin folder after its atlas build: what the folder has and what it lacks.
TEST(SkinDrawCache, JuliansCustomSkin) {
    const auto folder = lumo::testing::fixture("Natic-osu/Skins/~Julian's-Custom-Skin~");
    LUMO_REQUIRE_FIXTURE(folder);
    auto loaded = skin::load_skin(folder);
    ASSERT_TRUE(loaded) << loaded.error().message();
    // A reference into loaded, which has to outlive it. The atlas build and the cache both work on
    // this one skin object.
    skin::Skin& skin = *loaded;
    auto atlas = build_atlas(std::nullopt, true, 16.0f / 9.0f, std::nullopt, skin, 8192, std::nullopt);
    ASSERT_TRUE(atlas) << atlas.error().message();
    const SkinDrawCache c = built(skin);

    // Images it has, some only at double resolution.
    EXPECT_TRUE(c.hitcircle && c.hitcircle_overlay && c.sliderstartcircle && c.sliderstartcircle_overlay);
    EXPECT_TRUE(c.approach_circle && c.reverse_arrow && c.trail_image);
    ASSERT_TRUE(c.cursor);
    EXPECT_EQ(c.cursor->scale, 2.0f);
    ASSERT_TRUE(c.slider_ball);  // only sliderb@2x: one frame
    EXPECT_EQ(c.slider_ball->frames.size(), 1u);
    EXPECT_EQ(c.slider_ball->frames[0].scale, 2.0f);
    ASSERT_TRUE(c.follow_circle);
    EXPECT_EQ(c.follow_circle->frames.size(), 1u);
    ASSERT_TRUE(c.follow_point);  // followpoint-0 to -2, then a gap: a second over three frames
    EXPECT_EQ(c.follow_point->frames.size(), 3u);
    // About 333.33 ms a frame. The gap ends the animation, so the length is shared among the three
    // frames before it.
    EXPECT_DOUBLE_EQ(c.follow_point->frame_duration, 1000.0 / 3.0);
    for (std::size_t i = 0; i < 4; ++i) {
        ASSERT_TRUE(c.judgement_images[i]) << i;
        EXPECT_EQ(c.judgement_images[i]->frames.size(), 1u) << i;
    }
    // Pointers to the optional members let one loop check them without copying any.
    for (const auto* spinner : {&c.spinner_glow, &c.spinner_background, &c.spinner_circle, &c.spinner_metre,
                                &c.spinner_approachcircle, &c.spinner_top, &c.spinner_bottom, &c.spinner_middle,
                                &c.spinner_middle2, &c.spinner_rpm, &c.spinner_spin, &c.spinner_clear})
        EXPECT_TRUE(spinner->has_value());
    ASSERT_TRUE(c.hitcircle_font && c.score_font);
    for (const auto& digit : c.hitcircle_font->digits) EXPECT_TRUE(digit);
    EXPECT_FLOAT_EQ(c.hitcircle_font->overlap, 3.0f);
    EXPECT_FLOAT_EQ(c.score_font->overlap, 2.0f);

    // And what it lacks.
    EXPECT_FALSE(c.cursor_middle || c.slider_ball_nd || c.slider_ball_spec || c.slider_tick || c.ripple_image);
    // This follows from the checks above: cursor is present and cursor_middle is not.
    EXPECT_TRUE(c.cursor_without_middle);
    EXPECT_FALSE(c.new_style_spinner);  // spinner-top beside spinner-background

    // skin.ini: "Version: latest" (2.7), CursorExpand 0, CursorRotate 0, CursorCentre 1; the misspelt
    // HitCircleOverlayAboveNumer leaves that switch on; no SliderBall colour.
    EXPECT_EQ(c.version, 2.7);
    EXPECT_FALSE(c.cursor_expand);
    EXPECT_FALSE(c.cursor_rotate);
    EXPECT_TRUE(c.cursor_centre);
    EXPECT_TRUE(c.hit_circle_overlay_above_number);
    EXPECT_TRUE(c.spinner_blink);
    EXPECT_FALSE(c.allow_slider_ball_tint);
    EXPECT_EQ(c.slider_ball_colour, (Colour{1, 1, 1, 1}));
    // The expected channels are divided by 255 in float. The exact comparison holds only while the
    // skin's colours are converted with the same rounding.
    EXPECT_EQ(c.slider_border_colour, (Colour{1.0f, 130.0f / 255, 142.0f / 255, 1}));
    // With an override present, slider bodies no longer take the combo colour, unlike in the empty
    // folder.
    ASSERT_TRUE(c.slider_track_override);
    EXPECT_EQ(*c.slider_track_override, (Colour{35.0f / 255, 13.0f / 255, 15.0f / 255, 1}));
    EXPECT_FLOAT_EQ(c.spinner_background_colour.r, 100.0f / 255);
}

// Calls the loader directly, with no cache or scene around it. A skin without a folder gives no
// hit images, so each entry is empty.
TEST(SkinDrawCache, JudgementAnimationsOfTheBuiltInSkin) {
    for (const auto& j : load_judgement_animations(skin::Skin())) EXPECT_FALSE(j);
}

} // namespace
} // namespace quillon::scene::skin_cache_test
