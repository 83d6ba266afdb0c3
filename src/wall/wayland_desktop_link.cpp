/*
 * Answers the renderer's questions about size and cover from one Wayland output, chosen by the
 * stored placement. prepare_window and fit_to_parent store that placement, and the later readings
 * follow it. The window handles are ignored throughout, and nothing here moves a window.
 */
#include "src/wall/wayland_desktop_link.hpp"

#include "platform/sys/log.hpp"

#include <algorithm>

namespace lumo::wall {
namespace {

constexpr std::string_view layer_log_target = "lumo::win";

// Without the floor of 1, a side of -1 would turn into 4294967295.
std::uint32_t output_side(std::int32_t v) { return static_cast<std::uint32_t>(std::max(v, 1)); }

} // namespace

// toplevels_ reads the connection_ member, as the parameter has been moved from by then;
// connection_ must stay declared first.
WaylandDesktopLink::WaylandDesktopLink(std::shared_ptr<wayland::Connection> connection)
    : connection_(std::move(connection)), toplevels_(desktop::WaylandToplevels::watch(*connection_)) {}

const wayland::Output* WaylandDesktopLink::output() const {
    // The same choice as the window layer's for the window at the placement's corner.
    return placement_.kind == 1 ? connection_->output_at(placement_.x, placement_.y) : connection_->output_at(0, 0);
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> WaylandDesktopLink::client_size(NativeHandle) {
    const wayland::Output* o = output();
    if (o == nullptr) return std::nullopt;
    return std::pair(output_side(o->width), output_side(o->height));
}

std::pair<std::uint32_t, std::uint32_t> WaylandDesktopLink::fit_to_parent(NativeHandle, NativeHandle,
                                                                          const WallPlacement& placement) {
    // The compositor sizes the layer surface to its output and says so in a configure.
    placement_ = placement;
    // Reads the placement stored just above; 1×1 stands in when there is no output.
    return client_size(0).value_or(std::pair(1u, 1u));
}

bool WaylandDesktopLink::desktop_covered(NativeHandle) {
    if (!toplevels_) {
        // The exchange lets the log line through on the first call only.
        if (!std::exchange(said_no_toplevels_, true)) {
            log::info(layer_log_target, "[render] Wayland 合成器没有 foreign-toplevel 协议,壁纸一律算未被遮挡");
        }
        return false;
    }
    const wayland::Output* o = output();
    return o != nullptr && desktop::output_covered(toplevels_->current(), o->global);
}

Result<void> WaylandDesktopLink::prepare_window(NativeHandle, const WallPlacement& placement) {
    // Stored first, because output() chooses by it.
    placement_ = placement;
    const wayland::Output* o = output();
    if (o == nullptr) return fail("Wayland 合成器没有可用的输出");
    log::info(layer_log_target, "[attach] Wayland 背景层: 输出 {} ({}×{}+{}+{})", o->name, o->width, o->height, o->x, o->y);
    return {};
}

} // namespace lumo::wall
