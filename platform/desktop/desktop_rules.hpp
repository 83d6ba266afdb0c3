#pragma once
// The rules over one desktop reading: which windows cover the wallpaper's rectangle, whether the
// desktop can take a wallpaper window at all, and whether ours is the lowest window.

#include "platform/desktop/snapshot.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumo::desktop {

// Why a listed window does not count as covering anything; none when it counts.
std::optional<std::string_view> not_counted_reason(const Snapshot& snapshot, const Client& client);

// What a counted window hides: a full-screen one its monitor, a maximised one its monitor's
// work area, whatever its frame measures; any other its frame.
Rect cover_of(const Snapshot& snapshot, const Client& client);

// The parts of the rectangle that can be seen when nothing covers them: for each monitor it
// meets, monitor ∩ rectangle ∩ the current work area.
std::vector<Rect> visible_areas(const Snapshot& snapshot, const Rect& rect);

// Covered when every visible area lies whole inside what one counted window (or a screen
// locker's override-redirect window over a whole monitor) hides, when the screen saver runs,
// the display sleeps, or the window manager unmapped our window. A rectangle that meets no
// monitor while monitors exist is covered (its monitor was unplugged); no monitor at all is not.
bool desktop_covered(const Snapshot& snapshot, const Rect& rect);

// Why no wallpaper window may go up for the rectangle; none when it may.
std::optional<std::string> attach_refusal(const Snapshot& snapshot, const Rect& rect);

enum class Stacking { NotListed, Lowest, Raised };
struct OwnStacking {
    Stacking state = Stacking::NotListed;
    WindowId below = 0;  // Raised: the first window of another type under ours
};
// Where our window stands among the managed windows: lowest when only desktop-type windows lie
// under it.
OwnStacking own_stacking(const Snapshot& snapshot);

} // namespace lumo::desktop
