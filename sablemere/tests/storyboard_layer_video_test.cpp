// The storyboard layer's video on the recording device: the prewarmed frame in the texture
// table, the quad first in the main list with its fades and cover fit, and a new upscale mode
// shown at once.

#include "sablemere/storyboard/layer.hpp"

#include "platform/gpu/recording_device.hpp"
#include "tarnwick/storyboard/loading.hpp"
#include "tools/testing/scoped_env.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>

namespace {

namespace fs = std::filesystem;
namespace sb = tarnwick::storyboard;
using namespace std::chrono_literals;
using sablemere::storyboard::StoryboardLayer;
using sablemere::storyboard::video_texture_name;

class LayerVideoTest : public ::testing::Test {
protected:
    // One sprite without its image (so it never draws) and a 2 × 2 video of 2 s whose stand-in
    // decoder writes three frames and waits.
    StoryboardLayer layer(bool with_video) {
        auto parsed = sb::parse_pair(
            "osu file format v14\n\n[General]\nWidescreenStoryboard: 0\n\n[Events]\nSprite,Background,Centre,"
            "sb/missing.png,320,240\n F,0,0,5000,1\n",
            std::nullopt, true);
        EXPECT_TRUE(parsed.has_value());
        auto prepared = sablemere::storyboard::prepare(std::move(*parsed), std::nullopt, std::nullopt, std::nullopt,
                                                       sablemere::render::TextureStore::from_folder(dir.path()));
        if (with_video)
            prepared.video = sablemere::storyboard::VideoInfo{
                .path = "clip.mp4", .fps = 25, .start_ms = 0, .duration_ms = 2000, .width = 2, .height = 2};
        auto made = StoryboardLayer::create(std::move(prepared), device, 427, 240);
        EXPECT_TRUE(made.has_value());
        made->video().ffmpeg_path = decoder();
        return std::move(*made);
    }
    fs::path decoder() {
        const fs::path frames = dir.path() / "frames", script = dir.path() / "decoder";
        std::ofstream(frames, std::ios::binary) << std::string(3 * 16, '\x80');
        std::ofstream(script) << "#!/bin/sh\ncat '" << frames.string() << "'\nexec sleep 60\n";
        ::chmod(script.c_str(), 0755);
        return script;
    }

    lumo::testing::TempDir dir;
    lumo::gpu::RecordingDevice device;
};

TEST_F(LayerVideoTest, ThePrewarmedFrameIsDrawnFirstWithItsFades) {
    StoryboardLayer l = layer(true);
    l.prewarm_video(0, std::chrono::steady_clock::now() + 5s);
    const auto* entry = l.renderer().find(video_texture_name);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->width, 2u);

    const std::pair<float, std::optional<float>> cases[] = {
        {0, std::nullopt}, {250, 0.5f}, {1000, 1.0f}, {1750, 0.5f}, {2001, std::nullopt}};
    for (const auto& [t, alpha] : cases) {
        SCOPED_TRACE(t);
        const auto draws = l.main_draws(t);
        const bool video = !draws.empty() && draws.front().texture == video_texture_name;
        ASSERT_EQ(video, alpha.has_value());
        if (!video) continue;
        const auto& d = draws.front();
        EXPECT_FLOAT_EQ(d.instance.color[3], *alpha);
        EXPECT_EQ(d.instance.pos, (std::array<float, 2>{320, 240}));
        // Cover fit of a square over 640 × 480 (the storyboard is not widescreen).
        EXPECT_EQ(d.instance.size, (std::array<float, 2>{640, 640}));
        EXPECT_FALSE(d.additive);
    }
    l.dim = 0.5f;
    l.sprites_enabled = false;
    auto draws = l.main_draws(1000);
    ASSERT_EQ(draws.size(), 1u) << "the video stays without the sprites";
    EXPECT_EQ(draws[0].instance.color, (std::array<float, 4>{0.5f, 0.5f, 0.5f, 1.0f}));
    l.video().video_enabled = false;
    EXPECT_TRUE(l.main_draws(1000).empty());
}

// A new mode re-uploads the kept frame through the upscaler at once; Off again goes direct.
TEST_F(LayerVideoTest, ANewUpscaleModeShowsAtOnce) {
    StoryboardLayer l = layer(true);
    l.prewarm_video(0, std::chrono::steady_clock::now() + 5s);
    ASSERT_TRUE(l.video().kept_frame);
    l.set_upscale(quillon::UpscaleMode{quillon::UpscaleMode::Kind::Fsr1}, 1280, 720);
    const auto* entry = l.renderer().find(video_texture_name);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->width, 1280u);
    EXPECT_EQ(entry->height, 1280u);
    l.set_upscale(quillon::UpscaleMode{}, 1280, 720);
    entry = l.renderer().find(video_texture_name);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->width, 2u);
    EXPECT_TRUE(entry->video_direct);
}

TEST_F(LayerVideoTest, ALayerWithoutAVideoHasNoVideoQuad) {
    StoryboardLayer l = layer(false);
    l.prewarm_video(0, std::chrono::steady_clock::now() + 5s);
    l.step_video(1000);
    EXPECT_FALSE(l.video().pipe);
    EXPECT_EQ(l.renderer().find(video_texture_name), nullptr);
    EXPECT_TRUE(l.main_draws(1000).empty());
}

} // namespace
