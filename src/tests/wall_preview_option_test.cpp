// The preview size text and the scan of the renderer's arguments.

#include "src/wall/preview_option.hpp"

#include <gtest/gtest.h>

namespace lumo::wall {
namespace {

// Pins the accepted grammar: two decimal numbers joined by x or X, each with at most one leading
// plus and harmless leading zeros, so "007x08" reads as 7 by 8. 4294967295 is the largest unsigned
// 32-bit value and passes; one more is refused, not wrapped.
TEST(PreviewSize, ReadsWidthXHeight) {
    const struct {
        const char* text;
        // Empty means the text was refused, which is distinct from "0x0", a valid size of zero.
        std::optional<Size> size;
    } cases[] = {
        {"1920x1080", Size{1920, 1080}}, {"1920X1080", Size{1920, 1080}}, {"0x0", Size{0, 0}},
        {"+800x+600", Size{800, 600}},   {"007x08", Size{7, 8}},          {"4294967295x1", Size{4294967295u, 1}},
        {"x720", {}},                    {"1280x", {}},                   {"1280*720", {}},
        {"-1x5", {}},                    {"++1x5", {}},                   {"+x5", {}},
        {"4294967296x1", {}},            {"1280x720x3", {}},              {" 1280x720", {}},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_preview_size(c.text), c.size) << c.text;
}

// A bare flag, or one with an unreadable size, falls back to 1280x720, yet an unreadable size
// after a good one leaves the good one standing: 800x600 survives "--preview=abc". Of two good
// sizes the later wins, here 320x180.
TEST(PreviewOption, ScansEveryArgumentInOrder) {
    using Args = std::vector<std::string>;
    const struct {
        Args args;
        // Empty when no argument is the exact flag or starts with "--preview=", as with
        // "--previews".
        std::optional<Size> preview;
    } cases[] = {
        {{"lumo", "--wallpaper"}, {}},
        {{"lumo", "--wallpaper", "--preview"}, Size{1280, 720}},
        {{"lumo", "--preview", "--wallpaper"}, Size{1280, 720}},
        {{"lumo", "--wallpaper", "--preview", "800x600"}, Size{800, 600}},
        {{"lumo", "--wallpaper", "--preview", "junk"}, Size{1280, 720}},
        {{"lumo", "--wallpaper", "--preview", ""}, Size{1280, 720}},
        {{"lumo", "--wallpaper", "--preview=abc"}, Size{1280, 720}},
        {{"lumo", "--wallpaper", "--preview=1024X768"}, Size{1024, 768}},
        {{"lumo", "--preview", "800x600", "--preview=abc"}, Size{800, 600}},
        {{"lumo", "--preview=640x360", "--preview", "320x180"}, Size{320, 180}},
        {{"lumo", "--wallpaper", "--previews"}, {}},
        {{"lumo", "--wallpaper", "--preview-800x600"}, {}},
        {{"--preview", "lumo", "--wallpaper"}, Size{1280, 720}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(preview_option(c.args), c.preview) << ::testing::PrintToString(c.args);
    }
}

} // namespace
} // namespace lumo::wall
