#pragma once
// What the renderer asks of the desktop once its window is attached there: keeping the window
// in place, the parent's size, and whether other windows cover the desktop.

#include "platform/sys/error.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace lumo::wall {

using NativeHandle = unsigned long;  // an X window

// Where the wallpaper goes: kind 1 an explicit rectangle in screen coordinates, 0 the whole parent.
struct WallPlacement {
    std::uint32_t kind = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const WallPlacement&) const = default;
};

struct AttachResult {
    NativeHandle parent = 0;
    NativeHandle own = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

class Desktop {
public:
    virtual ~Desktop() = default;
    virtual void resink_wallpaper(NativeHandle own) = 0;
    // The parent's inner size; none when it cannot be read.
    virtual std::optional<std::pair<std::uint32_t, std::uint32_t>> client_size(NativeHandle parent) = 0;
    // Moves the window to the placement inside the parent and gives its new size.
    virtual std::pair<std::uint32_t, std::uint32_t> fit_to_parent(NativeHandle own, NativeHandle parent,
                                                                  const WallPlacement& placement) = 0;
    // Whether other windows, the screen saver or a sleeping display hide the wallpaper's rectangle
    // (the one of the last `prepare_window`), also while its window is dropped.
    virtual bool desktop_covered(NativeHandle own) = 0;

    // The screen a wallpaper without a rectangle covers, as a parent; its size is `client_size`.
    virtual NativeHandle screen() { return 0; }
    // Before the window is shown: the reason the desktop refuses a wallpaper at the placement
    // (an error), else the window is readied to sit below everything.
    virtual Result<void> prepare_window(NativeHandle, const WallPlacement&) { return {}; }
    // After it is shown: an error when the window manager does not put it below everything.
    virtual Result<void> settle_window(NativeHandle) { return {}; }
    // Checked by the upkeep: why the wallpaper may no longer stand where it is; none while it may.
    virtual std::optional<std::string> refusal(NativeHandle) { return std::nullopt; }
    // The program whose desktop icons the wallpaper hides (an opaque icon layer lies below it);
    // none while it hides none.
    virtual std::optional<std::string> hidden_icons(NativeHandle) { return std::nullopt; }
};

} // namespace lumo::wall
