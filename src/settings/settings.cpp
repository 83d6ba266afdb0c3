/*
 * Maps play modes to their names and back, and forces the render mode to a known one. Parsing
 * compares against the naming function, so the spellings stand in one place.
 */
#include "src/settings/settings.hpp"

#include <array>

namespace lumo {

std::string_view play_mode_name(PlayMode mode) {
    switch (mode) {
        case PlayMode::single_loop: return "single_loop";
        case PlayMode::list_order: return "list_order";
        case PlayMode::random: return "random";
    }
    // Reached only by a value outside the enumerators, such as one cast from 7.
    return "list_order";
}

std::optional<PlayMode> parse_play_mode(std::string_view name) {
    for (const PlayMode mode : {PlayMode::single_loop, PlayMode::list_order, PlayMode::random}) {
        if (name == play_mode_name(mode)) return mode;
    }
    return std::nullopt;
}

void Settings::normalise_render_mode() {
    static constexpr std::array<std::string_view, 5> known = {"off", "always", "fs_pause", "fs_sleep", "autopause"};
    for (const auto mode : known) {
        if (render_mode == mode) return;
    }
    // Matching is exact, so "Always" or an empty string also ends here.
    render_mode = "always";
}

} // namespace lumo
