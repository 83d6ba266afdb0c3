// Real storyboards drawn on llvmpipe into 427 × 240 storyboard slots, the main region under the
// overlay region on opaque black (as `lumo-inspect storyboard-frame --out` writes them), against
// PNGs in sablemere/tests/goldens/: every channel within 2/255. A mismatch writes the frame to
// golden-diffs/ in the build folder; LUMO_UPDATE_GOLDENS rewrites the goldens.

#include "sablemere/storyboard/layer.hpp"
#include "sablemere/storyboard/loading.hpp"

#include "platform/gpu/offscreen_surface.hpp"
#include "quillon/game/game_model.hpp"
#include "quillon/lib/build_atlas.hpp"
#include "quillon/lib/image_file.hpp"
#include "quillon/lib/png_write.hpp"
#include "quillon/render/renderer.hpp"
#include "quillon/storyboard/trigger_events.hpp"
#include "tarnwick/beatmap.hpp"
#include "platform/sys/run_to_end.hpp"
#include "tools/testing/fixtures.hpp"
#include "tools/testing/require_tool.hpp"
#include "tools/testing/scoped_env.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

namespace {

namespace fs = std::filesystem;
// Every golden has this size, and matches_golden refuses another, so a change here means writing
// all the goldens again.
constexpr std::uint32_t slot_w = 427, slot_h = 240;

::testing::AssertionResult matches_golden(const std::string& name, const std::vector<std::uint8_t>& rgba) {
    // Goldens live in the source tree and are kept; the frame of a failed comparison goes to the
    // build tree, where it cannot be mistaken for one.
    const fs::path golden = fs::path(LUMO_SOURCE_DIR) / "sablemere/tests/goldens" / (name + ".png");
    const fs::path actual = fs::path(LUMO_BINARY_DIR) / "golden-diffs" / (name + ".actual.png");
    // Being set is enough, whatever the value. The frame is then written without being compared,
    // so a run in this mode proves nothing about the drawing.
    if (std::getenv("LUMO_UPDATE_GOLDENS") != nullptr) {
        fs::create_directories(golden.parent_path());
        if (auto written = quillon::write_png(golden, rgba, slot_w, slot_h); !written)
            return ::testing::AssertionFailure() << "cannot write " << golden;
        return ::testing::AssertionSuccess();
    }
    auto want = quillon::load_image_file(golden);
    int worst = 0;
    std::size_t at = 0;
    // The sizes are compared first because the loop indexes both buffers with the same i.
    if (want && want->width == slot_w && want->height == slot_h) {
        for (std::size_t i = 0; i < rgba.size(); ++i) {
            const int d = std::abs(int{rgba[i]} - int{want->rgba[i]});
            // Strictly greater, so the position kept is the first pixel with the largest
            // difference.
            if (d > worst) {
                worst = d;
                // Four channels make a pixel: i = 1710 gives pixel 427, which the message below
                // prints as (0, 1), the start of the second row.
                at = i / 4;
            }
        }
        if (worst <= 2) return ::testing::AssertionSuccess();
    }
    fs::create_directories(actual.parent_path());
    (void)quillon::write_png(actual, rgba, slot_w, slot_h);
    // A missing golden is a failure and not a skip, but the frame is saved first, so that a new
    // case can be looked at.
    if (!want) return ::testing::AssertionFailure() << "no golden " << golden << "; the frame is in " << actual;
    return ::testing::AssertionFailure() << name << ": a channel is off by " << worst << "/255 at pixel (" << at % slot_w
                                         << ", " << at / slot_w << "); the frame is in " << actual;
}

// The renderer's load of a .osu's storyboard, drawn at each time.
class StoryboardGolden : public ::testing::Test {
protected:
    // Skips and ASSERTs in here return from this function only, not from the test that called it,
    // so a test should do nothing after the call that relies on it.
    void check(const fs::path& osu, std::initializer_list<std::pair<float, const char*>> frames) {
        if (!fs::exists(osu)) GTEST_SKIP() << "fixture missing: " << osu;
        auto surface = lumo::gpu::OffscreenSurface::open();
        if (!surface) GTEST_SKIP() << "no off-screen OpenGL ES: " << surface.error().message();
        // The device belongs to the surface. The surface is declared before everything that draws
        // with the device, so it is also destroyed after them on an early return.
        lumo::gpu::Device& device = (*surface)->device();

        // A beatmap that does not parse only leaves the background unset; the storyboard is still
        // loaded.
        const auto beatmap = tarnwick::parse_beatmap(lumo::testing::read_file(osu));
        std::optional<std::string> background;
        if (beatmap) background = beatmap->background;
        auto prepared = sablemere::storyboard::load_from_folder(osu, background, std::nullopt);
        ASSERT_TRUE(prepared.has_value());
        auto model = quillon::GameModel::load(osu, 0, false, false);
        ASSERT_TRUE(model.has_value());
        // Trigger events come from the game model, so the model has to be loaded before the
        // sprites' triggers can be resolved.
        const auto events = quillon::storyboard::build_trigger_events(*model);
        tarnwick::storyboard::TriggerBudget budget;
        // This must happen before prepared is moved into the layer below. The single budget is
        // shared by all sprites, so it limits the storyboard as a whole.
        for (auto& sprite : prepared->timelines.sprites) tarnwick::storyboard::Storyboard::resolve_triggers(sprite, events, budget);

        quillon::NoSkinTextures no_skin;
        // The atlas reserves the storyboard slots that compose() later reads. Whether there is an
        // overlay is taken from prepared here, while it still holds its contents.
        auto atlas = quillon::build_atlas(std::nullopt, false, static_cast<float>(slot_w) / slot_h, std::nullopt, no_skin, 8192,
                                          quillon::StoryboardSlots{slot_w, slot_h, prepared->has_overlay});
        ASSERT_TRUE(atlas.has_value());
        auto gameplay = quillon::Renderer::create(device, slot_w, slot_h, quillon::AtlasImage(*atlas));
        ASSERT_TRUE(gameplay.has_value());
        {
            // The inner scope ends the layer before the gameplay renderer it draws into is
            // released, and both go while the device still exists.
            auto layer = sablemere::storyboard::StoryboardLayer::create(std::move(*prepared), device, slot_w, slot_h);
            ASSERT_TRUE(layer.has_value());
            for (const auto& [t, name] : frames) {
                layer->draw(t, **gameplay, *atlas);
                // The layer draws into the atlas texture, so the whole atlas is read back and
                // compose() cuts the slots out of it.
                auto pixels = device.read_pixels((*gameplay)->atlas());
                ASSERT_TRUE(pixels.has_value());
                // An EXPECT, so one differing frame does not keep the later times from being
                // compared.
                EXPECT_TRUE(matches_golden(name, compose(*pixels, *atlas))) << t;
            }
        }
        gameplay->reset();
    }

    // A set made here: the fixture script with a video event, and a 3 s lossless test-pattern
    // video beside it. Each frame is prewarmed at its time, as a load at that position is.
    void check_video(const fs::path& osu, std::initializer_list<std::pair<float, const char*>> frames) {
        if (!fs::exists(osu)) GTEST_SKIP() << "fixture missing: " << osu;
        LUMO_REQUIRE_PROGRAM("ffmpeg");
        LUMO_REQUIRE_PROGRAM("ffprobe");
        auto surface = lumo::gpu::OffscreenSurface::open();
        if (!surface) GTEST_SKIP() << "no off-screen OpenGL ES: " << surface.error().message();
        lumo::gpu::Device& device = (*surface)->device();

        lumo::testing::TempDir dir;
        // 25 frames a second puts a frame every 40 ms, 75 in all. The codec is lossless, so the
        // decoded pixels are those of the test pattern and encoding adds no error of its own to
        // the comparison.
        const auto made = lumo::sys::run_to_end({"ffmpeg", "-v", "error", "-nostdin", "-f", "lavfi", "-i",
                                                 "testsrc2=size=320x240:rate=25:duration=3", "-c:v", "ffv1",
                                                 (dir.path() / "clip.mkv").string()});
        ASSERT_TRUE(made && made->status.success());
        std::string text = lumo::testing::read_file(osu);
        const std::size_t events = text.find("[Events]");
        ASSERT_NE(events, std::string::npos);
        // The event goes on the line after the section header, where the parser reads it as part
        // of [Events]. Its start time of 0 makes video time equal to map time.
        text.insert(text.find('\n', events) + 1, "Video,0,\"clip.mkv\"\n");
        // The copy sits beside clip.mkv because the event names the video relative to the script's
        // folder.
        const fs::path copy = dir.path() / osu.filename();
        std::ofstream(copy, std::ios::binary) << text;

        auto prepared = sablemere::storyboard::load_from_folder(copy, std::nullopt, std::nullopt);
        ASSERT_TRUE(prepared.has_value());
        // Without this, a script whose video event was not picked up would go on to draw frames
        // with no video in them.
        ASSERT_TRUE(prepared->video.has_value());
        quillon::NoSkinTextures no_skin;
        auto atlas = quillon::build_atlas(std::nullopt, false, static_cast<float>(slot_w) / slot_h, std::nullopt, no_skin, 8192,
                                          quillon::StoryboardSlots{slot_w, slot_h, prepared->has_overlay});
        ASSERT_TRUE(atlas.has_value());
        auto gameplay = quillon::Renderer::create(device, slot_w, slot_h, quillon::AtlasImage(*atlas));
        ASSERT_TRUE(gameplay.has_value());
        {
            auto layer = sablemere::storyboard::StoryboardLayer::create(std::move(*prepared), device, slot_w, slot_h);
            ASSERT_TRUE(layer.has_value());
            for (const auto& [t, name] : frames) {
                // Forgets the previous time's frame, so each picture depends on its own prewarm
                // and not on the order of the list.
                layer->reset_video();
                // Decoding gets up to ten seconds, which leaves room for a slow machine.
                layer->prewarm_video(t, std::chrono::steady_clock::now() + std::chrono::seconds(10));
                // The frame's timestamp must equal t exactly, so the times passed in have to be
                // multiples of 40 ms. It also stops an older frame from being drawn and compared.
                ASSERT_EQ(layer->video().last_frame_pts, t) << "no frame prewarmed";
                layer->draw(t, **gameplay, *atlas);
                auto pixels = device.read_pixels((*gameplay)->atlas());
                ASSERT_TRUE(pixels.has_value());
                EXPECT_TRUE(matches_golden(name, compose(*pixels, *atlas))) << t;
            }
        }
        gameplay->reset();
    }

    // Main region, then the overlay region, premultiplied over opaque black.
    static std::vector<std::uint8_t> compose(const std::vector<std::uint8_t>& pixels, const quillon::TextureAtlas& atlas) {
        std::vector<std::uint8_t> image(std::size_t{slot_w} * slot_h * 4, 0);
        // Alpha starts opaque and the blend below writes colour only, so it stays 255 throughout.
        for (std::size_t i = 3; i < image.size(); i += 4) image[i] = 255;
        // The order is the stacking order: the foreground region has to be blended over the
        // finished main region.
        for (auto kind : {quillon::AtlasKeyKind::Storyboard, quillon::AtlasKeyKind::StoryboardForeground}) {
            const auto* region = atlas.region(quillon::AtlasKey::of(kind));
            // An atlas built without an overlay has no foreground region, and the main region
            // alone is then the picture.
            if (region == nullptr) continue;
            const auto r = sablemere::storyboard::region_subrect(*region);
            for (std::uint32_t y = 0; y < slot_h; ++y)
                for (std::uint32_t x = 0; x < slot_w; ++x) {
                    // The source row is as wide as the atlas and the target row as wide as the
                    // slot. Both offsets count 4 bytes for each pixel.
                    const std::size_t s = ((std::size_t{r.y} + y) * atlas.width + r.x + x) * 4, d = (std::size_t{y} * slot_w + x) * 4;
                    const int a = pixels[s + 3];
                    // The colour already carries its alpha, so it is added whole and only the
                    // picture beneath is scaled; 127 rounds to nearest. Colour 100 at alpha 128
                    // over 200 gives 100 + (200 × 127 + 127) / 255 = 200. At alpha 0, colour adds
                    // light: 200 over 100 makes 300, held to 255.
                    for (int c = 0; c < 3; ++c)
                        image[d + c] = static_cast<std::uint8_t>(std::min(255, pixels[s + c] + (image[d + c] * (255 - a) + 127) / 255));
                }
        }
        return image;
    }
};

// Each pair is a time in milliseconds and the name of its golden. The number in the name repeats
// the time by convention only; nothing checks that they agree.
TEST_F(StoryboardGolden, NekodexTutorial) {
    check(lumo::testing::fixture("Susul-1312-my-osu-gamefiles/Songs/1011011 nekodex - new beginnings/"
                                 "nekodex - new beginnings (pishifat) [tutorial].osu"),
          {{20379, "nekodex-tutorial-20379"}, {40000, "nekodex-tutorial-40000"}, {90000, "nekodex-tutorial-90000"}});
}

TEST_F(StoryboardGolden, GlassBeachNeonGlowInsane) {
    check(lumo::testing::fixture("mezleca-osu-stuff/data/osu/Songs/2190181 glass beach - neon glow/"
                                 "glass beach - neon glow (Shiny Braixen) [insane].osu"),
          {{1000, "neon-glow-insane-1000"}, {60000, "neon-glow-insane-60000"}});
}

TEST_F(StoryboardGolden, AntiPlurSpeedOfLink) {
    check(lumo::testing::fixture("BeamPoints-OSU_BeatMaps/Songs/359173 antiPLUR - Speed of Link/"
                                 "antiPLUR - Speed of Link (ktgster) [2 885ms].osu"),
          {{30000, "speed-of-link-30000"}, {60000, "speed-of-link-60000"}});
}

// The video of the script (its images are not copied beside it, so only the video draws): fading
// in, in the middle, fading out.
TEST_F(StoryboardGolden, VideoUnderNekodexTutorial) {
    // The times fall on the clip's 40 ms grid, at frames 5, 37 and 69 counted from 0.
    check_video(lumo::testing::fixture("Susul-1312-my-osu-gamefiles/Songs/1011011 nekodex - new beginnings/"
                                       "nekodex - new beginnings (pishifat) [tutorial].osu"),
                {{200, "video-nekodex-200"}, {1480, "video-nekodex-1480"}, {2760, "video-nekodex-2760"}});
}

} // namespace
