// The sprite renderer's video frames on the recording device: the direct path rewriting one
// texture in place, the upscaled path's staging texture and output binding, mode changes, and
// the log lines of both.

#include "sablemere/render/renderer.hpp"
#include "sablemere/storyboard/layer_video.hpp"

#include "platform/gpu/recording_device.hpp"
#include "tools/testing/log_capture.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

namespace gpu = lumo::gpu;
using lumo::testing::LogCapture;
using quillon::UpscaleMode;
using sablemere::render::SpriteRenderer;
using sablemere::storyboard::video_texture_name;

constexpr std::string_view renderer_log_target = "sablemere::render::renderer";

std::vector<std::uint8_t> frame(std::uint32_t w, std::uint32_t h, std::uint8_t v = 200) {
    return std::vector<std::uint8_t>(std::size_t{w} * h * 4, v);
}

class VideoUploadTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto made = SpriteRenderer::create(device);
        ASSERT_TRUE(made.has_value()) << made.error().message();
        renderer.emplace(std::move(*made));
        device.clear_records();
    }
    void upload(std::uint32_t w, std::uint32_t h) { renderer->upload_video_frame(video_texture_name, w, h, frame(w, h)); }
    const sablemere::render::SpriteTexture& entry() const {
        const auto* e = renderer->find(video_texture_name);
        EXPECT_NE(e, nullptr);
        static const sablemere::render::SpriteTexture none;
        return e ? *e : none;
    }

    std::size_t video_textures() const {
        const auto all = device.textures();
        return static_cast<std::size_t>(
            std::count_if(all.begin(), all.end(), [](const gpu::TextureDesc& d) { return d.label == video_texture_name; }));
    }

    gpu::RecordingDevice device{8192};
    std::optional<SpriteRenderer> renderer;
};

// Without an upscaler: one texture, rewritten while the size holds, replaced when it changes;
// frames go up as they come (opaque video needs no premultiplying).
TEST_F(VideoUploadTest, DirectFramesRewriteOneTextureWhileTheSizeHolds) {
    upload(64, 36);
    const gpu::Texture first = entry().texture;
    EXPECT_TRUE(entry().video_direct);
    EXPECT_EQ(renderer->tex_bytes(), 64u * 36 * 4);
    renderer->upload_video_frame(video_texture_name, 64, 36, frame(64, 36, 7));
    EXPECT_EQ(entry().texture, first) << "rewritten in place";
    EXPECT_EQ(video_textures(), 1u);
    upload(32, 16);
    EXPECT_NE(entry().texture, first);
    EXPECT_EQ(entry().width, 32u);
    EXPECT_EQ(renderer->tex_bytes(), 32u * 16 * 4) << "the old entry's bytes are gone";
    EXPECT_EQ(video_textures(), 1u) << "the old texture is released";
    // A short buffer is no frame.
    renderer->upload_video_frame(video_texture_name, 64, 64, frame(64, 63));
    EXPECT_EQ(entry().width, 32u);
}

// Through the upscaler: the slot's width, the aspect kept, one staging texture per frame size,
// the output bound once per output texture, and the size line once per configuration.
TEST_F(VideoUploadTest, UpscaledFramesTakeTheSlotWidth) {
    const struct Case {
        std::uint32_t w, h, slot;
        std::uint32_t tw, th;
    } cases[] = {{1920, 1080, 1280, 1280, 720}, {640, 480, 1280, 1280, 960}, {1, 4096, 1280, 1280, 8192}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.w);
        LogCapture log;
        renderer->set_video_upscale(UpscaleMode{UpscaleMode::Kind::Fsr1}, c.slot, 720);
        EXPECT_TRUE(log.has(lumo::log::Level::Info, renderer_log_target,
                            fmt::format("[video-upscale] 配置: Fsr1 → 槽位 {}x720", c.slot)));
        upload(c.w, c.h);
        upload(c.w, c.h);
        EXPECT_EQ(entry().width, c.tw);
        EXPECT_EQ(entry().height, c.th);
        EXPECT_TRUE(entry().borrowed);
        EXPECT_FALSE(entry().video_direct);
        const auto* staging = device.texture("video upscale staging");
        ASSERT_NE(staging, nullptr);
        EXPECT_EQ(staging->width, c.w);
        EXPECT_EQ(staging->height, c.h);
        EXPECT_EQ(log.count(fmt::format("[video-upscale] Some(Fsr1): {}x{} → {}x{}", c.w, c.h, c.tw, c.th)), 1u);
    }
    // No slot width: the direct path even with an upscaler.
    renderer->set_video_upscale(UpscaleMode{UpscaleMode::Kind::Fsr1}, 0, 0);
    upload(64, 36);
    EXPECT_TRUE(entry().video_direct);
    EXPECT_EQ(entry().width, 64u);
}

TEST_F(VideoUploadTest, ModeChangesReplaceWhatTheyMust) {
    const auto a_m = UpscaleMode::anime4k(quillon::Anime4kPreset::A, quillon::Anime4kSize::M);
    const auto a_l = UpscaleMode::anime4k(quillon::Anime4kPreset::A, quillon::Anime4kSize::L);

    // Fsr1, then Off: the last frame again makes a new direct texture.
    renderer->set_video_upscale(UpscaleMode{UpscaleMode::Kind::Fsr1}, 1280, 720);
    upload(640, 360);
    ASSERT_TRUE(entry().borrowed);
    renderer->set_video_upscale(UpscaleMode{}, 1280, 720);
    EXPECT_EQ(renderer->video_upscaler(), nullptr);
    EXPECT_EQ(renderer->find(video_texture_name), nullptr) << "no entry names the released output";
    upload(640, 360);
    EXPECT_TRUE(entry().video_direct);
    EXPECT_EQ(entry().width, 640u);

    // Anime4K(A, M) to (A, L): a new upscaler, so a new output when it first runs.
    renderer->set_video_upscale(a_m, 1280, 720);
    ASSERT_NE(renderer->video_upscaler(), nullptr);
    renderer->set_video_upscale(a_l, 1280, 720);
    ASSERT_NE(renderer->video_upscaler(), nullptr);
    EXPECT_EQ(renderer->video_upscaler()->mode(), a_l);

    // The same mode again keeps the upscaler and its output, and logs the size line once more.
    renderer->set_video_upscale(UpscaleMode{UpscaleMode::Kind::Fsr1}, 1280, 720);
    upload(640, 360);
    const auto* kept = renderer->video_upscaler();
    const gpu::Texture output = entry().texture;
    LogCapture log;
    renderer->set_video_upscale(UpscaleMode{UpscaleMode::Kind::Fsr1}, 1280, 720);
    EXPECT_EQ(renderer->video_upscaler(), kept);
    upload(640, 360);
    upload(640, 360);
    EXPECT_EQ(entry().texture, output);
    EXPECT_TRUE(entry().borrowed);
    EXPECT_EQ(kept->output_generation(), 1u);
    EXPECT_EQ(log.count("[video-upscale] Some(Fsr1): 640x360 → 1280x720"), 1u);
}

// A registered texture replaces the name's entry and is never released by the renderer.
TEST_F(VideoUploadTest, InsertedTexturesAreBorrowed) {
    ASSERT_TRUE(renderer->upload_texture("sb/a.png", quillon::RgbaImage{frame(4, 4), 4, 4}));
    auto made = device.create_texture({"outside", 8, 8});
    ASSERT_TRUE(made);
    renderer->insert_texture("sb/a.png", *made, 8, 8);
    EXPECT_EQ(renderer->tex_bytes(), 8u * 8 * 4);
    EXPECT_EQ(renderer->find("sb/a.png")->texture, *made);
    EXPECT_EQ(std::count(device.destroyed.begin(), device.destroyed.end(), "sb/a.png"), 1);
    renderer.reset();
    EXPECT_EQ(std::count(device.destroyed.begin(), device.destroyed.end(), "outside"), 0);
    device.destroy(*made);
}

} // namespace
