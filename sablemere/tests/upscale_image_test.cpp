// The image round trip: what comes back untouched without GPU work (recording device), what is
// processed and read back whole (off-screen GPU), and a read-back failure handing the image back.

#include "sablemere/render/upscale_image.hpp"
#include "sablemere/render/upscale_reference.hpp"
#include "sablemere/render/upscaler.hpp"
#include "sablemere/tests/upscale_gpu.hpp"

#include "platform/gpu/recording_device.hpp"
#include "tools/testing/log_capture.hpp"

#include <gtest/gtest.h>

namespace sablemere::render {
namespace {

using quillon::RgbaImage;
using quillon::UpscaleMode;
using testing::test_picture;
using testing::worst_difference;

const UpscaleMode kFsr{UpscaleMode::Kind::Fsr1};

// Runs each case on a fresh recording device, so anything the device has recorded afterwards was
// caused by that one call.
TEST(UpscaleImage, ImagesThatDoNotQualifyComeBackUntouchedWithoutGpuWork) {
    struct Case {
        const char* what;
        RgbaImage image;
        UpscaleMode mode;
        std::uint32_t tw, th;
    };
    // One side over the target is enough to disqualify an image: 8x9 fits a 16x8 target in width
    // but not in height, and 17x4 the other way round.
    const Case cases[] = {
        {"higher than the target", test_picture(8, 9), kFsr, 16, 8},
        {"wider than the target", test_picture(17, 4), kFsr, 16, 8},
        {"Off", test_picture(8, 4), UpscaleMode{}, 16, 8},
        {"no width", RgbaImage{{}, 0, 4}, kFsr, 16, 8},
        {"no height", RgbaImage{{}, 8, 0}, kFsr, 16, 8},
        {"zero target", test_picture(8, 4), kFsr, 0, 0},
    };
    for (const Case& c : cases) {
        lumo::gpu::RecordingDevice device;
        RgbaImage image = c.image;
        // The address is taken before the move. Moving a vector hands over its buffer, so finding
        // the same address in the result shows that the pixels went through without a copy;
        // comparing contents alone would not.
        const std::uint8_t* bytes = image.rgba.data();
        const RgbaImage back = upscale_image(device, std::move(image), c.mode, c.tw, c.th);
        EXPECT_EQ(back, c.image) << c.what;
        EXPECT_EQ(back.rgba.data(), bytes) << c.what << ": the bytes were copied";
        EXPECT_TRUE(device.textures().empty() && device.dispatches.empty() && device.programs.empty()) << c.what;
    }
}

// Source and target are both 8x4, so this also pins that equal size counts as work to do and not
// as an image to hand back.
TEST(UpscaleImage, OneStagingTextureOneRunOneReadBackAllReleased) {
    lumo::gpu::RecordingDevice device;
    const RgbaImage back = upscale_image(device, test_picture(8, 4), kFsr, 8, 4);
    EXPECT_EQ(back.width, 8u);
    EXPECT_EQ(back.height, 4u);
    EXPECT_EQ(device.texture_writes, std::vector<std::string>{"upscale_image staging"});
    // Fsr1 takes two passes, EASU and then RCAS, and the first must read the staging texture. The
    // assertion also guards the index into dispatches below.
    ASSERT_EQ(device.dispatches.size(), 2u);
    EXPECT_EQ(device.dispatches[0].textures.front().second, "upscale_image staging");
    EXPECT_EQ(device.reads, std::vector<std::string>{"upscale out"});
    EXPECT_TRUE(device.textures().empty()) << "a texture outlived the call";
}

// Arms one failure per case, at a different stage of the round trip. The caller must get its
// original pixels back, exactly one error record must name the stage, and no texture may be left
// behind.
TEST(UpscaleImage, FailuresOnTheWayHandTheImageBackWithAnErrorRecord) {
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*arrange)(lumo::gpu::RecordingDevice&);
        const char* step;
    };
    const Case cases[] = {
        {"read-back", [](lumo::gpu::RecordingDevice& d) { d.fail_next_read = "device lost"; }, "read-back"},
        {"staging", [](lumo::gpu::RecordingDevice& d) { d.fail_next_texture = "out of memory"; }, "staging texture"},
        {"shader", [](lumo::gpu::RecordingDevice& d) { d.fail_next_program = "does not compile"; }, "upscale"},
    };
    for (const Case& c : cases) {
        lumo::testing::LogCapture log;
        lumo::gpu::RecordingDevice device;
        c.arrange(device);
        const RgbaImage source = test_picture(8, 4);
        // The source is passed as a copy here, so the original stays intact for the comparison.
        EXPECT_EQ(upscale_image(device, source, kFsr, 16, 8), source) << c.what;
        ASSERT_EQ(log.records.size(), 1u) << c.what;
        EXPECT_EQ(log.records[0].level, lumo::log::Level::Error);
        EXPECT_EQ(log.records[0].target, upscale_log_target);
        // The stage must follow the mode and end in a colon, as in "(Fsr1): staging texture: ", so
        // a message that merely mentions the stage elsewhere does not match.
        EXPECT_NE(log.records[0].message.find(std::string("(Fsr1): ") + c.step + ": "), std::string::npos)
            << log.records[0].message;
        // By the time the read-back fails, the staging and output textures already exist, so the
        // failure path has to release them as well.
        EXPECT_TRUE(device.textures().empty()) << c.what;
    }
}

TEST(UpscaleImageOnGpu, EqualSizeIsProcessedAndOddWidthsReadBackExactly) {
    std::unique_ptr<lumo::gpu::OffscreenSurface> surface;
    SABLEMERE_OPEN_GPU(surface);
    struct Case {
        std::uint32_t sw, sh, tw, th;
    };
    // A row of 64 pixels is 256 bytes and a row of 65 is 260. Padding left between rows by the
    // read-back would break the size check or shift the pixels against the reference.
    const Case cases[] = {{16, 12, 16, 12}, {40, 6, 64, 9}, {40, 6, 65, 9}};
    for (const Case& c : cases) {
        const RgbaImage source = test_picture(c.sw, c.sh);
        const RgbaImage back = upscale_image(surface->device(), source, kFsr, c.tw, c.th);
        ASSERT_EQ(back.width, c.tw);
        ASSERT_EQ(back.height, c.th);
        ASSERT_EQ(back.rgba.size(), std::size_t{c.tw} * c.th * 4);
        EXPECT_LE(worst_difference(back, reference::fsr(source, c.tw, c.th)), 2) << c.tw << "x" << c.th;
        for (std::size_t i = 3; i < back.rgba.size(); i += 4) ASSERT_EQ(back.rgba[i], 255);
    }
}

} // namespace
} // namespace sablemere::render
