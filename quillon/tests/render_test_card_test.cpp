// The test card through the whole renderer: a 1280 × 720 target in a 1000 × 1000 surface,
// written as a PNG and read back: bars above and below, the card between them.

#include "quillon/lib/image_decode.hpp"
#include "quillon/lib/png_write.hpp"
#include "quillon/render/test_card.hpp"

#include "tools/testing/fixtures.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include <unistd.h>

namespace quillon {
namespace {

TEST(RenderTestCard, LetterboxedIntoASquareSurface) {
    auto frame = render_test_card(1280, 720, 1000, 1000);
    if (!frame) GTEST_SKIP() << "no off-screen renderer: " << frame.error().message();

    const auto path = std::filesystem::temp_directory_path() / ("lumo-render-test-" + std::to_string(getpid()) + ".png");
    ASSERT_TRUE(write_png(path, frame->pixels, frame->width, frame->height));
    const std::string bytes = lumo::testing::read_file(path);
    std::filesystem::remove(path);
    auto image = decode_png_rgba({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    ASSERT_TRUE(image.has_value()) << image.error().message();
    ASSERT_EQ(image->width, 1000u);
    ASSERT_EQ(image->height, 1000u);

    // The card is 1000 × 562.5 pixels, centred: rows from 219 to 780 hold it.
    auto row_is_bar = [&](std::uint32_t y) {
        for (std::uint32_t x = 0; x < 1000; ++x) {
            const std::uint8_t* p = &image->rgba[(y * 1000 + x) * 4];
            if (p[0] != 0 || p[1] != 0 || p[2] != 0 || p[3] != 255) return false;
        }
        return true;
    };
    for (std::uint32_t y : {0u, 100u, 217u, 783u, 900u, 999u}) EXPECT_TRUE(row_is_bar(y)) << "row " << y;
    for (std::uint32_t y : {221u, 400u, 500u, 778u}) EXPECT_FALSE(row_is_bar(y)) << "row " << y;

    // Inside, the card's own background (never pure black) reaches the left and right edges,
    // and the shapes bring more than a handful of colours.
    std::set<std::uint32_t> colours;
    for (std::uint32_t y = 220; y < 780; y += 7) {
        for (std::uint32_t x = 0; x < 1000; x += 7) {
            const std::uint8_t* p = &image->rgba[(y * 1000 + x) * 4];
            colours.insert(p[0] << 16 | p[1] << 8 | p[2]);
        }
    }
    EXPECT_GT(colours.size(), 50u);
    for (std::uint32_t x : {0u, 999u}) {
        const std::uint8_t* p = &image->rgba[(500 * 1000 + x) * 4];
        EXPECT_GT(p[0] + p[1] + p[2], 0) << "column " << x;
    }
    EXPECT_GT(frame->frame_ms, 0.0);
}

} // namespace
} // namespace quillon
