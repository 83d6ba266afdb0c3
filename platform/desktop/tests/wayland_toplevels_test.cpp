// Which of a compositor's toplevels cover an output: a table of states and outputs.

#include "platform/desktop/wayland_toplevels.hpp"

#include <gtest/gtest.h>

namespace lumo::desktop {
namespace {

// The flags come in the order maximized, minimized, fullscreen and default to false, so
// window({7}, false, true, true) is a fullscreen toplevel on output 7 that is also minimized.
// Title and app id stay unset because coverage does not depend on them.
Toplevel window(std::vector<std::uint32_t> outputs, bool maximized = false, bool minimized = false, bool fullscreen = false) {
    Toplevel t;
    t.outputs = std::move(outputs);
    t.maximized = maximized;
    t.minimized = minimized;
    t.fullscreen = fullscreen;
    return t;
}

TEST(OutputCovered, OnlyAFullscreenOrMaximizedToplevelOnTheOutputThatIsNotMinimizedCovers) {
    struct Case {
        const char* what;
        Toplevel toplevel;
        bool covered;
    };
    const std::vector<Case> cases{
        {"fullscreen on it", window({7}, false, false, true), true},
        {"maximized on it", window({7}, true), true},
        {"fullscreen on it and another", window({3, 7}, false, false, true), true},
        {"fullscreen elsewhere", window({3}, false, false, true), false},
        {"fullscreen on no output", window({}, false, false, true), false},
        {"ordinary window on it", window({7}), false},
        {"maximized but minimized", window({7}, true, true), false},
        {"fullscreen but minimized", window({7}, false, true, true), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A list of one makes the answer depend on this toplevel alone. Output 7 is asked for
        // throughout, so {3, 7} matches through its second entry, while {3} and {} cannot match.
        EXPECT_EQ(output_covered(std::vector<Toplevel>{c.toplevel}, 7), c.covered);
    }
    // With no toplevels there is nothing to match, so the output counts as uncovered.
    EXPECT_FALSE(output_covered({}, 7));
    // One covering window among ordinary ones is enough.
    EXPECT_TRUE(output_covered(std::vector<Toplevel>{window({7}), window({7}, true)}, 7));
}

} // namespace
} // namespace lumo::desktop
