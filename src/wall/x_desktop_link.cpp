/*
 * Keeps the wallpaper window at its place in the X stacking order and reads size and cover from
 * the desktop. prepare_window stores the placement, and settle_window then finds the first place
 * within its rectangle. From there resink_wallpaper works the place out again from a fresh sample
 * and restacks only when the window has left it.
 */
#include "src/wall/x_desktop_link.hpp"

#include "platform/desktop/desktop_rules.hpp"
#include "platform/sys/log.hpp"
#include "platform/sys/other_process.hpp"

#include <algorithm>
#include <filesystem>

namespace lumo::wall {
namespace {

constexpr std::string_view win_log_target = "lumo::win";

// Only kind 1 uses its own rectangle; the rest cover the root.
desktop::Rect placement_rect(const WallPlacement& p, const desktop::Rect& root) {
    if (p.kind != 1) return root;
    return desktop::Rect{p.x, p.y, static_cast<std::int32_t>(p.width), static_cast<std::int32_t>(p.height)};
}

std::uint32_t side(std::int32_t v) { return static_cast<std::uint32_t>(std::max(v, 1)); }

// The program that draws an icon desktop, as the user knows it: its owner's executable name,
// else the window's class.
std::string program_of(const desktop::WallpaperPlace& place) {
    // A command line starting with /usr/bin/desk gives "desk"; without a pid or a readable name
    // the window class serves.
    if (place.pid) {
        if (auto argv = sys::read_cmdline(static_cast<pid_t>(*place.pid)); argv && !argv->front().empty()) {
            return std::filesystem::path(argv->front()).filename().string();
        }
    }
    return place.wm_class;
}

} // namespace

XDesktopLink::XDesktopLink(std::unique_ptr<desktop::XDesktop> x) : x_(std::move(x)) {}

desktop::Rect XDesktopLink::rect() const { return placement_rect(placement_, x_->root()); }

// An unchanged place returns early, so upkeep neither logs nor reads the owner's command line
// again.
void XDesktopLink::note_place(const desktop::WallpaperPlace& place) {
    if (place == place_) return;
    place_ = place;
    // Cleared first, so that no name outlives the opaque icon desktop it belonged to.
    hidden_program_.reset();
    if (place.icons == desktop::IconLayer::Opaque) hidden_program_ = program_of(place);
    log::info(win_log_target, "[attach] 壁纸窗口的位置: {}", desktop::place_text(place));
}

void XDesktopLink::resink_wallpaper(NativeHandle own) {
    const auto& s = x_->sample(own, desktop::XDesktop::Clock::now());
    // An icon desktop that came, changed or went moves the wallpaper's place.
    note_place(desktop::wallpaper_place(s, rect()));
    // Judged against the place noted just above, so a window that was right for the old place can
    // now count as misplaced.
    if (desktop::standing(s, place_) != desktop::Standing::Misplaced) return;
    x_->restack(own, s, place_);
    log::info(win_log_target, "[attach] 壁纸窗口重新放到: {}", desktop::place_text(place_));
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> XDesktopLink::client_size(NativeHandle) {
    // The size the wallpaper wants: the screen's without a rectangle, else the rectangle's.
    const desktop::Rect r = rect();
    return std::pair(side(r.width), side(r.height));
}

std::pair<std::uint32_t, std::uint32_t> XDesktopLink::fit_to_parent(NativeHandle own, NativeHandle,
                                                                     const WallPlacement& placement) {
    // Stored before rect(), which reads it.
    placement_ = placement;
    const desktop::Rect r = rect();
    x_->move_resize(own, r);
    return {side(r.width), side(r.height)};
}

bool XDesktopLink::desktop_covered(NativeHandle own) {
    return desktop::desktop_covered(x_->sample(own, desktop::XDesktop::Clock::now()), rect());
}

// 0 is enough as a handle, since client_size and fit_to_parent here ignore the parent.
NativeHandle XDesktopLink::screen() { return 0; }

Result<void> XDesktopLink::prepare_window(NativeHandle own, const WallPlacement& placement) {
    placement_ = placement;
    // Asked before the properties are set, so a refused window is left without them.
    if (auto refused = desktop::attach_refusal(x_->read(own))) return fail(std::move(*refused));
    return x_->set_wallpaper_properties(own);
}

// Relies on the placement from prepare_window. On an error the noted place stays as it was.
Result<void> XDesktopLink::settle_window(NativeHandle own) {
    auto place = x_->settle(own, rect());
    if (!place) return std::unexpected(std::move(place.error()));
    note_place(*place);
    return {};
}

// Answers from what note_place last found, without asking the server.
std::optional<std::string> XDesktopLink::hidden_icons(NativeHandle) { return hidden_program_; }

} // namespace lumo::wall
