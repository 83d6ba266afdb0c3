#pragma once
// What one frame drew, by kind, for the inspection tool and the tests. Counting never allocates.

#include "quillon/hud/counts.hpp"
#include "quillon/results/counts.hpp"

#include <cstdint>

namespace quillon::scene {

struct FrameCounts {
    std::uint32_t background = 0;
    std::uint32_t storyboard = 0;
    std::uint32_t storyboard_foreground = 0;
    std::uint32_t letterbox_bars = 0;
    // Circles, sliders and approach circles.
    std::uint32_t circles = 0;
    std::uint32_t slider_heads = 0;
    std::uint32_t slider_bodies = 0;
    std::uint32_t slider_ticks = 0;
    std::uint32_t reverse_arrows = 0;
    std::uint32_t slider_balls = 0;
    std::uint32_t follow_circles = 0;
    std::uint32_t approach_circles = 0;
    std::uint32_t spinners = 0;
    std::uint32_t follow_points = 0;
    std::uint32_t particles = 0;     // rings of the built-in hit bursts
    std::uint32_t judgements = 0;
    std::uint32_t trail_points = 0;
    std::uint32_t ripples = 0;
    std::uint32_t cursor = 0;
    hud::HudCounts hud{};  // the style of each HUD element drawn
    std::uint32_t meter_ticks = 0;    // of the hit-error meter
    std::uint32_t heatmap_cells = 0;  // of the live aim graph and the results' heatmap
    std::uint32_t graph_panels = 0;   // boxes of the results' right column
    results::ResultsCounts results{};  // the left column of the results panel

    friend bool operator==(const FrameCounts&, const FrameCounts&) = default;
};

} // namespace quillon::scene
