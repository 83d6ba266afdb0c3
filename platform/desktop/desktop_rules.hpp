#pragma once
// The rules over one desktop reading: which windows cover the wallpaper's rectangle, whether the
// desktop can take a wallpaper window at all, where ours goes among the file managers' icon
// desktops, and whether it stands there.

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

// Why no wallpaper window may go up at all: no EWMH window manager that keeps desktop-type
// windows and lists them in stacking order; none when it may.
std::optional<std::string> attach_refusal(const Snapshot& snapshot);

// The file managers' desktop windows that draw the icons over the rectangle: desktop type,
// shown, not ours, each holding a whole monitor that the rectangle meets; bottom first. Small
// desktop-type widgets do not count.
std::vector<const Client*> icon_desktops(const Snapshot& snapshot, const Rect& rect);

// How the wallpaper stands to the icon desktops over its rectangle.
enum class IconLayer {
    NoIcons,      // there is none: ours is the lowest window
    Transparent,  // each is 32-bit and a compositing manager runs: ours directly below them
    Opaque,       // ours directly above them, and their icons are hidden
};
struct WallpaperPlace {
    IconLayer icons = IconLayer::NoIcons;
    // Transparent: the lowest icon desktop, Opaque: the highest; 0 for None.
    WindowId sibling = 0;
    std::string wm_class;  // the sibling's
    std::optional<std::uint32_t> pid;  // the sibling's owner, when it names one
    bool operator==(const WallpaperPlace&) const = default;
};
WallpaperPlace wallpaper_place(const Snapshot& snapshot, const Rect& rect);
// The place in words, for the log: "最底层", or below or above the icon desktop.
std::string place_text(const WallpaperPlace& place);

enum class Stacking { NotListed, Lowest, Raised };
struct OwnStacking {
    Stacking state = Stacking::NotListed;
    WindowId below = 0;  // Raised: the first window of another type under ours
};
// Where our window stands among the managed windows: lowest when only desktop-type windows lie
// under it.
OwnStacking own_stacking(const Snapshot& snapshot);

enum class Standing { NotListed, There, Misplaced };
// Whether ours stands at the place: lowest, and on its side of the place's icon desktop (one
// that is no longer listed has no side).
Standing standing(const Snapshot& snapshot, const WallpaperPlace& place);

} // namespace lumo::desktop
