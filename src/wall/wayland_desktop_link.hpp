#pragma once
// The renderer's desktop on Wayland: the wallpaper is a layer surface on the background layer of
// the output at the placement (the first output when none is there), which the compositor keeps
// below every window by itself; the cover reading is the compositor's toplevels, fullscreen or
// maximized on that output, where it offers the foreign-toplevel protocol.

#include "platform/desktop/wayland_toplevels.hpp"
#include "platform/wayland/connection.hpp"
#include "src/wall/desktop.hpp"

#include <memory>

namespace lumo::wall {

class WaylandDesktopLink final : public Desktop {
public:
    explicit WaylandDesktopLink(std::shared_ptr<wayland::Connection> connection);

    void resink_wallpaper(NativeHandle) override {}
    std::optional<std::pair<std::uint32_t, std::uint32_t>> client_size(NativeHandle parent) override;
    std::pair<std::uint32_t, std::uint32_t> fit_to_parent(NativeHandle own, NativeHandle parent,
                                                          const WallPlacement& placement) override;
    bool desktop_covered(NativeHandle own) override;
    Result<void> prepare_window(NativeHandle own, const WallPlacement& placement) override;

private:
    // The output the wallpaper at the placement goes on; null without outputs.
    const wayland::Output* output() const;

    std::shared_ptr<wayland::Connection> connection_;
    std::unique_ptr<desktop::WaylandToplevels> toplevels_;
    WallPlacement placement_;
    bool said_no_toplevels_ = false;
};

} // namespace lumo::wall
