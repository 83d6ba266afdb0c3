#pragma once
// The renderer's desktop on X11: the wallpaper window below every other window, directly below
// a file manager's see-through icon desktop or above an opaque one, kept there as they come and
// go, sized to the screen when it has no rectangle of its own, and the cover readings for its
// rectangle, all through the desktop layer's own X connection.

#include "platform/desktop/x_desktop.hpp"
#include "src/wall/desktop.hpp"

#include <memory>

namespace lumo::wall {

class XDesktopLink final : public Desktop {
public:
    explicit XDesktopLink(std::unique_ptr<desktop::XDesktop> x);

    void resink_wallpaper(NativeHandle own) override;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> client_size(NativeHandle parent) override;
    std::pair<std::uint32_t, std::uint32_t> fit_to_parent(NativeHandle own, NativeHandle parent,
                                                          const WallPlacement& placement) override;
    bool desktop_covered(NativeHandle own) override;
    NativeHandle screen() override;
    Result<void> prepare_window(NativeHandle own, const WallPlacement& placement) override;
    Result<void> settle_window(NativeHandle own) override;
    std::optional<std::string> hidden_icons(NativeHandle own) override;

private:
    desktop::Rect rect() const;
    // Takes the place the wallpaper stands at now, logging a change.
    void note_place(const desktop::WallpaperPlace& place);

    std::unique_ptr<desktop::XDesktop> x_;
    WallPlacement placement_;
    desktop::WallpaperPlace place_;
    std::optional<std::string> hidden_program_;  // the opaque icon desktop's program
};

} // namespace lumo::wall
