// The storyboard layer on small scripts written here, and the texture preload, on the
// recording device: which sprites each pass draws, how names and frames are formed, the budget
// from SB_GPU_MB and the passes' regions.

#include "sablemere/storyboard/layer.hpp"
#include "sablemere/tests/image_files.hpp"

#include "platform/gpu/recording_device.hpp"
#include "quillon/render/renderer.hpp"
#include "tarnwick/storyboard/loading.hpp"
#include "tools/testing/log_capture.hpp"
#include "tools/testing/scoped_env.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace {

namespace fs = std::filesystem;
namespace gpu = lumo::gpu;
namespace sb = tarnwick::storyboard;
using sablemere::render::SpriteDraw;
using sablemere::storyboard::StoryboardLayer;
using sablemere::testing::write_image;

// A beatmap folder with the images and the script's [Events] lines.
class LayerTest : public ::testing::Test {
protected:
    // Sizes matter to later tests: the 4 × 2 images give the geometry checks unequal sides, and
    // the animation frames are 2 × 2. Frame files exist for indices 0 to 2, so a script that
    // declares a fourth frame runs into a missing file.
    void SetUp() override {
        for (const char* name : {"a", "b", "c", "d", "e"}) write_image(dir.path() / "sb" / (std::string(name) + ".png"), 4, 2);
        for (int i = 0; i < 3; ++i) write_image(dir.path() / "sb" / ("anim" + std::to_string(i) + ".png"), 2, 2);
    }
    // Not widescreen, so that the 4:3 column shows; an empty script is a storyboard without
    // elements.
    sablemere::storyboard::PreparedStoryboard prepared(const std::string& events) {
        auto parsed = sb::parse_pair("osu file format v14\n\n[General]\nWidescreenStoryboard: 0\n\n[Events]\n" + events,
                                     std::nullopt, true);
        // An empty script is expected to parse to no value at all, and a script with events to a
        // value; the next statement turns the first case into a default storyboard so that a layer
        // can still be built.
        EXPECT_EQ(parsed.has_value(), !events.empty());
        return sablemere::storyboard::prepare(parsed ? std::move(*parsed) : sb::Storyboard{}, std::nullopt, std::nullopt,
                                              std::nullopt, sablemere::render::TextureStore::from_folder(dir.path()));
    }
    // Environment variables that influence the budget must be set before this call, because the
    // store and the layer's renderer are created inside it. The check is EXPECT, not ASSERT, since
    // a fatal assertion cannot be used in a function that returns a value.
    StoryboardLayer layer(const std::string& events) {
        auto made = StoryboardLayer::create(prepared(events), device, 427, 240);
        EXPECT_TRUE(made.has_value());
        return std::move(*made);
    }

    // GoogleTest builds a new fixture for each test, so files and device records are not shared. A
    // layer local to a test body is destroyed before these members, so the folder and the device
    // outlive it.
    lumo::testing::TempDir dir;
    gpu::RecordingDevice device;
};

// Keeps draw order and duplicates, so a comparison against the result checks order and count as
// well as names.
std::vector<std::string> names_of(const std::vector<SpriteDraw>& draws) {
    std::vector<std::string> out;
    for (const auto& d : draws) out.push_back(d.texture);
    return out;
}

// The fade holds one value from 0 to 1000 ms, which is why tests sample inside that span, mostly
// at 500. The path goes in unquoted and unaltered, so callers can pass quotes, backslashes or
// leading spaces to exercise name clean-up.
std::string sprite(const char* layer, const char* path, const char* fade = "1") {
    return fmt::format("Sprite,{},Centre,{},320,240\n F,0,0,1000,{}\n", layer, path, fade);
}

TEST_F(LayerTest, PassingChoosesBetweenPassAndFailAndOverlayStaysInItsOwnPass) {
    // One sprite per script layer, each with its own image, so a list of names shows exactly which
    // layers took part.
    StoryboardLayer l = layer(sprite("Background", "sb/a.png") + sprite("Fail", "sb/b.png") + sprite("Pass", "sb/c.png") +
                              sprite("Foreground", "sb/d.png") + sprite("Overlay", "sb/e.png"));
    EXPECT_TRUE(l.has_overlay());
    // The flags are changed on the live layer and take effect at the next call; nothing is rebuilt
    // between the checks.
    l.passing = true;
    EXPECT_EQ(names_of(l.main_draws(500)), (std::vector<std::string>{"sb/a.png", "sb/c.png", "sb/d.png"}));
    l.passing = false;
    EXPECT_EQ(names_of(l.main_draws(500)), (std::vector<std::string>{"sb/a.png", "sb/b.png", "sb/d.png"}));
    EXPECT_EQ(names_of(l.overlay_draws(500)), std::vector<std::string>{"sb/e.png"});
    l.sprites_enabled = false;
    EXPECT_TRUE(l.main_draws(500).empty());
    EXPECT_TRUE(l.overlay_draws(500).empty());
}

TEST_F(LayerTest, SpritesBarelyVisibleAreSkipped) {
    // The two fades sit on either side of the cut: 0.002 is already too faint and 0.0021 is drawn.
    StoryboardLayer l = layer(sprite("Foreground", "sb/a.png", "0.002") + sprite("Foreground", "sb/b.png", "0.0021") +
                              sprite("Foreground", "sb/c.png", "0"));
    EXPECT_EQ(names_of(l.main_draws(500)), std::vector<std::string>{"sb/b.png"});
    // Nothing hidden was loaded either.
    EXPECT_EQ(l.renderer().textures().size(), 1u);
}

TEST_F(LayerTest, DrawRecordsCarryGeometryColourAndDim) {
    // Every command holds a constant value over 0 to 1000, so the sample at 500 reads the written
    // numbers without interpolation.
    StoryboardLayer l = layer(
        "Sprite,Foreground,BottomRight,sb/a.png,100,50\n F,0,0,1000,0.5\n S,0,0,1000,2\n C,0,0,1000,255,128,0\n"
        " R,0,0,1000,0.25\n P,0,0,1000,H\n P,0,0,1000,A\n");
    l.dim = 0.5f;
    const auto draws = l.main_draws(500);
    ASSERT_EQ(draws.size(), 1u);
    const auto& i = draws[0].instance;
    EXPECT_EQ(i.pos, (std::array<float, 2>{100, 50}));
    EXPECT_EQ(i.size, (std::array<float, 2>{8, 4}));  // a 4 × 2 image at scale 2
    // BottomRight anchors at the far corner of the image, while the position stays at the script's
    // own 100,50 and is not shifted by the size.
    EXPECT_EQ(i.anchor, (std::array<float, 2>{1, 1}));
    EXPECT_FLOAT_EQ(i.rotation, 0.25f);
    EXPECT_FLOAT_EQ(i.color[0], 0.5f);
    // Green is 128 / 255 ≈ 0.502, halved by the dim to about 0.251; red goes from 1 to 0.5 in the
    // same way.
    EXPECT_NEAR(i.color[1], 128.0f / 255 * 0.5f, 1e-6);
    EXPECT_FLOAT_EQ(i.color[2], 0);
    EXPECT_FLOAT_EQ(i.color[3], 0.5f);  // the fade is not dimmed
    // The H parameter flips the x axis alone; the A parameter shows up separately as additive
    // blending.
    EXPECT_EQ(i.flip, (std::array<float, 2>{1, 0}));
    EXPECT_TRUE(draws[0].additive);
    EXPECT_FLOAT_EQ(draws[0].dim, 0.5f);
    // The padding must be zeroed too, not left with whatever the memory held.
    EXPECT_EQ(i.padding, (std::array<float, 3>{}));
}

TEST_F(LayerTest, SbDebugDrawsTracesEveryDrawnSprite) {
    StoryboardLayer l = layer("Sprite,Foreground,Centre,sb/a.png,100.4,50.6\n F,0,0,1000,0.5\n S,0,0,1000,2\n"
                              " R,0,0,1000,0.3\n" + sprite("Foreground", "sb/missing.png"));
    l.dim = 0.25f;
    // Set after the layer exists, so the trace has to respond to the environment as it is later
    // than creation.
    lumo::testing::ScopedEnv env("SB_DEBUG_DRAWS", "");
    ::testing::internal::CaptureStderr();
    l.main_draws(500);
    // Positions are rounded to whole units (100.4 to 100, 50.6 to 51), and the colour is printed
    // before dimming, with the dim as its own field. The missing sprite is not drawn and therefore
    // leaves no line.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[sb-draw] sb/a.png pos=(100,51) size=(8x4) rot=0.30 color=(1.00,1.00,1.00,0.50) add=false dim=0.25\n");
}

TEST(LayerOrigins, AnchorsByOrigin) {
    using O = sb::StoryboardOrigin;
    // Anchors are fractions of the image, x then y, with 0 at the left or top and 1 at the right
    // or bottom. Custom falls back to the centre.
    const std::pair<O, std::array<float, 2>> cases[] = {
        {O::TopLeft, {0, 0}},        {O::Centre, {0.5f, 0.5f}},   {O::CentreLeft, {0, 0.5f}},
        {O::CentreRight, {1, 0.5f}}, {O::TopCentre, {0.5f, 0}},   {O::TopRight, {1, 0}},
        {O::BottomLeft, {0, 1}},     {O::BottomCentre, {0.5f, 1}}, {O::BottomRight, {1, 1}},
        {O::Custom, {0.5f, 0.5f}},
    };
    for (const auto& [origin, anchor] : cases)
        EXPECT_EQ(sablemere::storyboard::origin_anchor(origin), anchor) << static_cast<int>(origin);
}

TEST(LayerAnimation, FrameIndexByLoopTypeAndTime) {
    // One row of the table: the timeline's animation settings, the time asked for and the frame
    // expected. The origin is the same for all rows and is set in the loop.
    struct Case {
        std::uint32_t frames;
        float delay;
        std::optional<sb::LoopType> loop;
        float t;
        std::uint32_t index;
    };
    const auto once = sb::LoopType::LoopOnce, forever = sb::LoopType::LoopForever;
    // The index is the elapsed time divided by the delay, wrapped for forever and clamped for
    // once. At 1250 that is 250 / 100, so frame 2; at 301150 it is 3001, and 3001 mod 3 is 1. The
    // 1e30 rows overflow the quotient, which must stop at the largest signed 64-bit value:
    // clamping then gives frames − 1, and the remainder by 7 is 0.
    const Case cases[] = {
        {3, 100, forever, 1000, 0},  // origin 1000
        {3, 100, forever, 1100, 1},
        {3, 100, forever, 1250, 2},
        {3, 100, forever, 1300, 0},  // wraps
        {3, 100, forever, 1000 + 100 * 3000 + 150, 1},
        {3, 100, once, 1250, 2},
        {3, 100, once, 99999, 2},     // holds the last frame
        {3, 100, forever, 500, 0},    // before the origin
        {0, 100, forever, 1250, 0},   // no frames: one frame
        {0, 100, once, 1250, 0},
        {3, 0, forever, 1250, 0},     // no delay: always the first
        {3, -5, once, 1250, 0},
        {4294967295u, 1e-30f, once, 1e30f, 4294967294u},  // saturates, then holds
        {7, 1e-30f, forever, 1e30f, static_cast<std::uint32_t>(9223372036854775807ll % 7)},
        {3, std::numeric_limits<float>::quiet_NaN(), forever, 1250, 0},
    };
    for (const Case& c : cases) {
        sb::SpriteTimeline sprite;
        sprite.frame_count = c.frames;
        sprite.frame_delay = c.delay;
        sprite.loop_type = c.loop;
        // A non-zero origin proves that the index counts from the animation's start and not from
        // time 0.
        sprite.anim_start = 1000;
        EXPECT_EQ(sablemere::storyboard::animation_frame_index(sprite, c.t), c.index)
            << c.frames << " " << c.delay << " " << c.t;
    }
}

TEST_F(LayerTest, AnimationsNameTheirFrameFiles) {
    // The frame number goes between the stem and the extension. The origin is 0 here, so 250 ms
    // selects frame 2, and 310 ms reaches step 3, which wraps to frame 0.
    StoryboardLayer l = layer("Animation,Foreground,Centre,\"sb/anim.png\",320,240,3,100,LoopForever\n F,0,0,1000,1\n");
    EXPECT_EQ(names_of(l.main_draws(0)), std::vector<std::string>{"sb/anim0.png"});
    EXPECT_EQ(names_of(l.main_draws(250)), std::vector<std::string>{"sb/anim2.png"});
    EXPECT_EQ(names_of(l.main_draws(310)), std::vector<std::string>{"sb/anim0.png"});
}

TEST_F(LayerTest, WrittenFormsOfOneNameShareATexture) {
    // One path is quoted with a backslash, the other has a leading space; both must reduce to
    // sb/a.png before the texture table is consulted, or the same file would be uploaded twice.
    StoryboardLayer l = layer(sprite("Foreground", "\"sb\\a.png\"") + sprite("Foreground", " sb/a.png"));
    EXPECT_EQ(names_of(l.main_draws(500)), (std::vector<std::string>{"sb/a.png", "sb/a.png"}));
    EXPECT_EQ(l.renderer().textures().size(), 1u);
}

TEST_F(LayerTest, AMissingImageIsSkippedAndReportedOnce) {
    // Declared before the layer so that it captures from creation through both draws; the second
    // draw must add no new report.
    lumo::testing::LogCapture log;
    StoryboardLayer l = layer(sprite("Foreground", "sb/missing.png") + sprite("Foreground", "sb/a.png"));
    EXPECT_EQ(names_of(l.main_draws(100)), std::vector<std::string>{"sb/a.png"});
    EXPECT_EQ(names_of(l.main_draws(200)), std::vector<std::string>{"sb/a.png"});
    EXPECT_EQ(log.count_starting("缺少贴图: sb/missing.png"), 1u);
}

TEST_F(LayerTest, GpuBudgetComesFromSbGpuMb) {
    const std::uint64_t mib = 1 << 20, fallback = 512 * mib;
    // Zero lifts the limit and a leading plus is accepted, so +64 gives 67,108,864 bytes.
    // Negative, non-numeric and unset values take the 512 MiB fallback.
    const std::pair<std::optional<std::string>, std::uint64_t> cases[] = {
        {"0", sablemere::render::no_budget_limit}, {"+64", 64 * mib}, {"-5", fallback},
        {"abc", fallback}, {"", fallback}, {std::nullopt, fallback},
    };
    for (const auto& [value, bytes] : cases) {
        // Scoped to one iteration and placed ahead of the layer's creation, so each case reads its
        // own value and leaves none behind for the next.
        lumo::testing::ScopedEnv env("SB_GPU_MB", value);
        EXPECT_EQ(layer(sprite("Foreground", "sb/a.png")).renderer().gpu_budget(), bytes) << value.value_or("(unset)");
    }
}

// A layer drawing into a gameplay renderer's atlas with the two storyboard regions.
class LayerDrawTest : public LayerTest {
protected:
    // The base set-up has to run first because it writes the images the scripts name.
    void SetUp() override {
        LayerTest::SetUp();
        atlas.width = 1024;
        atlas.height = 512;
        atlas.pixels.resize(std::size_t{atlas.width} * atlas.height * 4);
        // Regions are stored as edges, not as origin and size: 437 − 10 by 260 − 20 is 427 × 240,
        // the size the layers are created with.
        atlas.regions[quillon::AtlasKey::of(quillon::AtlasKeyKind::Storyboard)] = {10, 20, 437, 260};
        atlas.regions[quillon::AtlasKey::of(quillon::AtlasKeyKind::StoryboardForeground)] = {500, 20, 927, 260};
        auto made = quillon::Renderer::create(device, 64, 32, quillon::AtlasImage(atlas));
        ASSERT_TRUE(made.has_value()) << made.error().message();
        gameplay = std::move(*made);
        // Drops whatever creating the gameplay renderer recorded, so the tests start from an empty
        // record.
        device.clear_records();
    }
    // Filters by label, which keeps passes recorded by other renderers on the same device out of
    // the counts.
    std::vector<gpu::RecordingDevice::PassRecord> storyboard_passes() const {
        std::vector<gpu::RecordingDevice::PassRecord> out;
        for (const auto& p : device.passes)
            if (p.label.starts_with("storyboard")) out.push_back(p);
        return out;
    }

    quillon::TextureAtlas atlas;
    // Destroyed before the device, since members of the derived fixture go before those of its
    // base.
    std::unique_ptr<quillon::Renderer> gameplay;
};

TEST_F(LayerDrawTest, EachPassDrawsIntoItsRegionOfTheAtlas) {
    StoryboardLayer l = layer(sprite("Foreground", "sb/a.png") + sprite("Overlay", "sb/e.png"));
    l.draw(500, *gameplay, atlas);
    const auto passes = storyboard_passes();
    ASSERT_EQ(passes.size(), 4u);  // clear and sprites, per region
    // These are origin and size, unlike the edge form of the atlas regions in the set-up.
    const gpu::PixelRect main{10, 20, 427, 240}, over{500, 20, 427, 240};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(passes[i].viewport, i < 2 ? main : over) << i;
        EXPECT_EQ(passes[i].target, device.passes[0].target);  // the atlas
        // Both regions share one target, and a clear at the start of a pass would wipe the whole
        // of it, including the other region, so the clearing has to be confined to the viewport in
        // another way.
        EXPECT_FALSE(passes[i].clear.has_value());
    }
    // Passes alternate between clearing and sprites, so the sprite passes are at indices 1 and 3.
    ASSERT_EQ(passes[1].draws.size(), 1u);
    EXPECT_EQ(passes[1].draws[0].texture, "sb/a.png");
    ASSERT_EQ(passes[3].draws.size(), 1u);
    EXPECT_EQ(passes[3].draws[0].texture, "sb/e.png");
    // Not widescreen: the 4:3 column of the region (427 · (4/3 ÷ 427/240) is 320 in 32-bit floats).
    EXPECT_EQ(passes[1].scissor, (gpu::PixelRect{10 + 53, 20, 320, 240}));

    // Without an Overlay element there is no overlay pass.
    device.clear_records();
    StoryboardLayer plain = layer(sprite("Foreground", "sb/a.png"));
    EXPECT_FALSE(plain.has_overlay());
    plain.draw(500, *gameplay, atlas);
    ASSERT_EQ(storyboard_passes().size(), 2u);
    EXPECT_EQ(storyboard_passes()[0].viewport, main);
}

TEST_F(LayerDrawTest, TwoPassesOfARedrawNeverEvictEachOther) {
    lumo::testing::ScopedEnv env("SB_GPU_MB", "1");
    StoryboardLayer l = layer(sprite("Foreground", "sb/a.png") + sprite("Overlay", "sb/e.png"));
    // With no budget at all, neither texture fits. They survive only if whatever the current
    // redraw has used is exempt from eviction; otherwise the overlay pass would push out the main
    // pass's texture and later redraws would upload again.
    l.renderer().set_gpu_budget(0);
    for (int redraw = 0; redraw < 3; ++redraw) {
        device.clear_records();
        l.draw(500, *gameplay, atlas);
        // Each texture is uploaded once and both are drawn every time.
        EXPECT_EQ(device.texture_writes.size(), redraw == 0 ? 2u : 0u);
        const auto passes = storyboard_passes();
        ASSERT_EQ(passes.size(), 4u);
        EXPECT_EQ(passes[1].draws.size(), 1u);
        EXPECT_EQ(passes[3].draws.size(), 1u);
    }
    EXPECT_EQ(l.renderer().textures().size(), 2u);
}

TEST_F(LayerDrawTest, AMissingRegionSkipsItsPassAndIsLoggedOnce) {
    lumo::testing::LogCapture log;
    // Removed after the gameplay renderer was created, so the layer has to notice the gap in the
    // atlas given to draw.
    atlas.regions.erase(quillon::AtlasKey::of(quillon::AtlasKeyKind::StoryboardForeground));
    StoryboardLayer l = layer(sprite("Foreground", "sb/a.png") + sprite("Overlay", "sb/e.png"));
    l.draw(500, *gameplay, atlas);
    l.draw(600, *gameplay, atlas);
    EXPECT_EQ(storyboard_passes().size(), 4u);  // two redraws, main passes only
    EXPECT_EQ(log.of(sablemere::storyboard::layer_log_target).size(), 1u);
}

TEST(LayerRegions, RegionEdgesSaturateToPixels) {
    using sablemere::render::SubRect;
    // Each edge is converted on its own before the subtraction. An x0 of −5 becomes 0, so the
    // width up to 4 is 4 and not 9; NaN becomes 0, and 1e20 stops at the largest 32-bit value.
    // Inverted edges give a size of 0 instead of wrapping round to a huge one.
    const std::pair<quillon::AtlasRegion, SubRect> cases[] = {
        {{10, 20, 437, 260}, {10, 20, 427, 240}},
        {{-5, -1, 4, 3}, {0, 0, 4, 3}},
        {{std::numeric_limits<float>::quiet_NaN(), 0, 8, 8}, {0, 0, 8, 8}},
        {{0, 0, 1e20f, 5}, {0, 0, 4294967295u, 5}},
        {{9, 9, 3, 3}, {9, 9, 0, 0}},  // inverted edges: nothing
    };
    for (const auto& [region, rect] : cases) EXPECT_EQ(sablemere::storyboard::region_subrect(region), rect) << region.x0;
}

// The preload over the layer's own store and sprites.
class PreloadTest : public LayerTest {
protected:
    // Returns how many textures were uploaded. Without a deadline, time places no limit on the
    // walk.
    std::size_t preload(StoryboardLayer& l, std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt) {
        return l.renderer().preload_storyboard(l.store(), l.timelines().sprites, deadline);
    }
};

TEST_F(PreloadTest, UploadsEarliestFirstOnceEachUntilBudgetOrDeadline) {
    {
        StoryboardLayer l = layer("");
        EXPECT_EQ(preload(l), 0u);
    }
    {
        // Later sprites first in the script; shared files load once, at the earlier time.
        StoryboardLayer l = layer("Sprite,Foreground,Centre,sb/b.png,0,0\n F,0,3000,4000,1\n"
                                  "Sprite,Foreground,Centre,sb/a.png,0,0\n F,0,2000,3000,1\n"
                                  "Sprite,Foreground,Centre,sb/b.png,0,0\n F,0,1000,2000,1\n"
                                  "Animation,Foreground,Centre,sb/anim.png,0,0,0,100\n F,0,1500,2000,1\n"
                                  "Sprite,Foreground,Centre,sb/missing.png,0,0\n F,0,0,100,1\n"
                                  "Sprite,Foreground,Centre, \"sb\\c.png\",0,0\n F,0,2500,3000,1\n");
        device.clear_records();
        EXPECT_EQ(preload(l), 4u);
        // Start times decide the order: b at 1000, anim0 at 1500, a at 2000, c at 2500. The second
        // b sprite at 3000 adds nothing, the animation with zero frames still loads its first, and
        // the missing file at 0 neither counts nor stops the walk.
        EXPECT_EQ(device.texture_writes,
                  (std::vector<std::string>{"sb/b.png", "sb/anim0.png", "sb/a.png", "sb/c.png"}));
        EXPECT_EQ(preload(l), 0u);  // everything is there
    }
    {
        // Budget 0 stops before the first load, after skipping names already present.
        StoryboardLayer l = layer(sprite("Foreground", "sb/a.png") + sprite("Foreground", "sb/b.png"));
        // Drawing loads both textures first, so the preload that follows finds every name present.
        l.main_draws(500);
        l.renderer().set_gpu_budget(0);
        device.clear_records();
        EXPECT_EQ(preload(l), 0u);
        EXPECT_TRUE(device.texture_writes.empty());
    }
    {
        // Lifts the memory limit so that the deadline is the one thing that can stop the preload.
        lumo::testing::ScopedEnv env("SB_GPU_MB", "0");
        StoryboardLayer l = layer(sprite("Foreground", "sb/a.png"));
        // A deadline already past must prevent even the first load; the same layer then gets a
        // generous one and picks up the image left over.
        EXPECT_EQ(preload(l, std::chrono::steady_clock::now() - std::chrono::seconds(1)), 0u);
        EXPECT_EQ(l.renderer().textures().size(), 0u);
        // Without a limit the store keeps no decoded copy after the upload.
        EXPECT_EQ(preload(l, std::chrono::steady_clock::now() + std::chrono::seconds(10)), 1u);
        EXPECT_EQ(l.store().cpu_bytes(), 0u);
    }
    {
        // An animation's frames in order; with a budget the decoded copies stay.
        lumo::testing::ScopedEnv env("SB_GPU_MB", "64");
        StoryboardLayer l = layer("Animation,Foreground,Centre,sb/anim.png,0,0,4,100\n F,0,0,1000,1\n");
        device.clear_records();
        EXPECT_EQ(preload(l), 3u);  // there is no fourth frame file
        EXPECT_EQ(device.texture_writes, (std::vector<std::string>{"sb/anim0.png", "sb/anim1.png", "sb/anim2.png"}));
        // Three frames of 2 × 2 pixels at 4 bytes each come to 48 bytes.
        EXPECT_EQ(l.store().cpu_bytes(), 3u * 16);
    }
}

} // namespace
