// Which of a compositor's toplevels cover an output: a table of states and outputs.

#include "platform/desktop/wayland_toplevels.hpp"

#include <gtest/gtest.h>

namespace lumo::desktop {
namespace {

TEST(OutputCovered, OnlyAFullscreenOrMaximizedToplevelOnTheOutputThatIsNotMinimizedCovers) {
    struct Case {
        const char* what;
        Toplevel toplevel;
        bool covered;
    };
    const std::vector<Case> cases{
        {"fullscreen on it", {.outputs = {7}, .fullscreen = true}, true},
        {"maximized on it", {.outputs = {7}, .maximized = true}, true},
        {"fullscreen on it and another", {.outputs = {3, 7}, .fullscreen = true}, true},
        {"fullscreen elsewhere", {.outputs = {3}, .fullscreen = true}, false},
        {"fullscreen on no output", {.fullscreen = true}, false},
        {"ordinary window on it", {.outputs = {7}}, false},
        {"maximized but minimized", {.outputs = {7}, .maximized = true, .minimized = true}, false},
        {"fullscreen but minimized", {.outputs = {7}, .minimized = true, .fullscreen = true}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(output_covered(std::vector<Toplevel>{c.toplevel}, 7), c.covered);
    }
    EXPECT_FALSE(output_covered({}, 7));
    // One covering window among ordinary ones is enough.
    EXPECT_TRUE(output_covered(std::vector<Toplevel>{{.outputs = {7}}, {.outputs = {7}, .maximized = true}}, 7));
}

} // namespace
} // namespace lumo::desktop
