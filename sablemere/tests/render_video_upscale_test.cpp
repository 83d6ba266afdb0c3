#include "sablemere/render/video_upscale.hpp"

#include <gtest/gtest.h>

namespace {

using Size = std::optional<std::pair<std::uint32_t, std::uint32_t>>;

TEST(VideoUpscaleTarget, TakesTheSlotWidthAndKeepsTheAspect) {
    const struct Case {
        std::uint32_t w, h, slot, max_side;
        Size want;
    } cases[] = {
        {1920, 1080, 1280, 8192, std::pair{1280u, 720u}},
        {640, 480, 1280, 8192, std::pair{1280u, 960u}},
        {3, 2, 4, 8192, std::pair{4u, 3u}},        // 2.666… rounds up
        {4, 2, 3, 8192, std::pair{3u, 2u}},        // 1.5 rounds away from zero
        {1, 4096, 1280, 8192, std::pair{1280u, 8192u}}, // a sliver: held to the largest side
        {4096, 1, 1280, 8192, std::pair{1280u, 1u}},    // never below one row
        {640, 480, 16384, 8192, std::pair{8192u, 6144u}},
        {640, 480, 0, 8192, std::nullopt},          // no slot: the direct path
        {0, 480, 1280, 8192, std::nullopt},
        {640, 0, 1280, 8192, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " into " << c.slot);
        EXPECT_EQ(sablemere::render::video_upscale_target(c.w, c.h, c.slot, c.max_side), c.want);
    }
}

} // namespace
