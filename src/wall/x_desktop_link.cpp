#include "src/wall/x_desktop_link.hpp"

#include "platform/desktop/desktop_rules.hpp"
#include "platform/sys/log.hpp"

#include <algorithm>

namespace lumo::wall {
namespace {

constexpr std::string_view win_log_target = "lumo::win";

desktop::Rect placement_rect(const WallPlacement& p, const desktop::Rect& root) {
    if (p.kind != 1) return root;
    return desktop::Rect{p.x, p.y, static_cast<std::int32_t>(p.width), static_cast<std::int32_t>(p.height)};
}

std::uint32_t side(std::int32_t v) { return static_cast<std::uint32_t>(std::max(v, 1)); }

} // namespace

XDesktopLink::XDesktopLink(std::unique_ptr<desktop::XDesktop> x) : x_(std::move(x)) {}

desktop::Rect XDesktopLink::rect() const { return placement_rect(placement_, x_->root()); }

void XDesktopLink::resink_wallpaper(NativeHandle own) {
    const auto& s = x_->sample(own, desktop::XDesktop::Clock::now());
    if (desktop::own_stacking(s).state != desktop::Stacking::Raised) return;
    x_->lower(own);
    log::info(win_log_target, "[attach] 壁纸窗口重新压到最底层");
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> XDesktopLink::client_size(NativeHandle) {
    // The size the wallpaper wants: the screen's without a rectangle, else the rectangle's.
    const desktop::Rect r = rect();
    return std::pair(side(r.width), side(r.height));
}

std::pair<std::uint32_t, std::uint32_t> XDesktopLink::fit_to_parent(NativeHandle own, NativeHandle,
                                                                     const WallPlacement& placement) {
    placement_ = placement;
    const desktop::Rect r = rect();
    x_->move_resize(own, r);
    return {side(r.width), side(r.height)};
}

bool XDesktopLink::desktop_covered(NativeHandle own) {
    return desktop::desktop_covered(x_->sample(own, desktop::XDesktop::Clock::now()), rect());
}

NativeHandle XDesktopLink::screen() { return 0; }

Result<void> XDesktopLink::prepare_window(NativeHandle own, const WallPlacement& placement) {
    placement_ = placement;
    if (auto refused = desktop::attach_refusal(x_->read(own), rect())) return fail(std::move(*refused));
    return x_->set_wallpaper_properties(own);
}

Result<void> XDesktopLink::settle_window(NativeHandle own) { return x_->settle_lowest(own); }

std::optional<std::string> XDesktopLink::refusal(NativeHandle own) {
    const auto& s = x_->sample(own, desktop::XDesktop::Clock::now());
    // Only a desktop that came up later counts here; the window manager is the one we attached under.
    if (!s.wm_name) return std::nullopt;
    return desktop::attach_refusal(s, rect());
}

} // namespace lumo::wall
