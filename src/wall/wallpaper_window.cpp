// The wallpaper window on the X desktop: made at the placement's rectangle as a desktop-type
// window, readied and shown below everything (or over a file manager's opaque icon desktop,
// which the user is told once), kept there by the upkeep, and given up for the debug window
// when the desktop refuses it.

#include "platform/desktop/x_desktop.hpp"
#include "platform/sys/log.hpp"
#include "platform/window/refresh_rate.hpp"
#include "src/wall/log_target.hpp"
#include "src/wall/wall_app.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace lumo::wall {
namespace {

// It goes out as an Error event with the reason added after a colon, so the user sees both why and
// where the setting is.
constexpr std::string_view fallback_text = "桌面壁纸层不可用,已退回调试窗口播放(设置 → 系统 → 调试窗口可控制)";
constexpr std::string_view hidden_icons_text = "{} 的桌面图标在 Lumo 播放时被壁纸遮住;要保留图标,请打开 设置 → 系统 → 调试窗口";

} // namespace

// Only tells the user and sets the flag; no window is opened here. The caller has to drop the
// refused window and get the debug one going: open_wallpaper_window does it by returning false,
// desktop_upkeep by unloading and posting a Reload.
void WallApp::fall_back_to_debug_window(const std::string& reason) {
    log::warn(log_target, "[attach] 桌面挂接失败,退回调试窗口模式继续播放");
    write_event(*event_out, Event::Error{fmt::format("{}: {}", fallback_text, reason)});
    debug_window = true;
}

// Three results: true when the wallpaper stands, false when the desktop refused it and
// debug_window is now set, an error when no window could be made at all. The members are written
// only after settle_window succeeds, so until then the new window belongs to `made` alone and
// resetting that gives it up.
Result<bool> WallApp::open_wallpaper_window() {
    if (platform.desktop == nullptr) {
        return fail(fmt::format("创建壁纸窗口失败: {}", desktop::no_display_text));
    }
    Desktop& desktop = *platform.desktop;
    std::uint32_t width = placement.width;
    std::uint32_t height = placement.height;
    std::pair<std::int32_t, std::int32_t> position{placement.x, placement.y};
    // Only kind 1 brings its own rectangle; any other placement takes the whole screen from 0,0.
    if (placement.kind != 1) {
        const auto screen = desktop.client_size(desktop.screen());
        if (!screen) return fail("创建壁纸窗口失败: 读不到屏幕尺寸");
        std::tie(width, height) = *screen;
        position = {0, 0};
    }
    width = std::max<std::uint32_t>(width, 1);
    height = std::max<std::uint32_t>(height, 1);
    window::WindowAttributes attributes{"lumo wallpaper", width, height, false, false, false};
    attributes.position = position;
    attributes.desktop_type = true;
    auto created = platform.loop.create_window(attributes);
    if (!created) return fail(fmt::format("创建壁纸窗口失败: {}", created.error().message()));
    std::shared_ptr<window::Window> made = std::move(*created);
    auto handles = made->native_handles();
    if (!handles) return std::unexpected(handles.error());
    const NativeHandle own = handles->x11_window;

    // Comes before set_visible, so that a refusal at this step is handled before the window is
    // asked to show.
    if (auto prepared = desktop.prepare_window(own, placement); !prepared) {
        made.reset();
        fall_back_to_debug_window(prepared.error().message());
        return false;
    }
    made->set_visible(true);
    if (auto settled = desktop.settle_window(own); !settled) {
        // Never left standing over the desktop.
        made.reset();
        fall_back_to_debug_window(settled.error().message());
        return false;
    }
    window = std::move(made);
    attachment = AttachResult{desktop.screen(), own, width, height};
    desktop_handle = own;
    // The size asked for, which desktop_upkeep compares with the desktop's later answers.
    wanted_size = std::pair(width, height);
    window_width = width;
    window_height = height;
    log::info(log_target, "窗口就绪,已附加桌面: {}×{} 窗口 0x{:x}", width, height, own);
    const auto hz = window::refresh_rate_hz(*handles);
    // An unknown refresh rate is reported as 60, and a rate of 0 as 1.
    write_event(*event_out, Event::Ready{width, height, hz ? std::max<std::uint32_t>(*hz, 1) : 60});
    tell_hidden_icons();
    return true;
}

// Needs `attachment` set. The insert fails for a program already named, so repeated upkeep stays
// quiet, while a different program hiding the icons later is still told.
void WallApp::tell_hidden_icons() {
    const auto program = platform.desktop->hidden_icons(attachment->own);
    if (!program || !told_hidden_icons.insert(*program).second) return;
    const auto text = fmt::format(fmt::runtime(hidden_icons_text), *program);
    log::info(log_target, "[attach] {}", text);
    write_event(*event_out, Event::Error{text});
}

void WallApp::desktop_upkeep() {
    if (!attachment || platform.desktop == nullptr) return;
    Desktop& desktop = *platform.desktop;
    if (auto refused = desktop.refusal(attachment->own)) {
        // The desktop no longer takes the wallpaper: play on in the debug window, as when it
        // refuses the window from the start.
        fall_back_to_debug_window(*refused);
        unload();
        // Posted to the loop rather than run here, after unload has let go of what was playing.
        proxy.post(Command(Command::Reload{}));
        return;
    }
    // Before tell_hidden_icons, since on X restacking is also what notices a changed icon desktop.
    desktop.resink_wallpaper(attachment->own);
    tell_hidden_icons();
    const auto size = desktop.client_size(attachment->parent);
    if (!size || size->first == 0 || size->second == 0) return;
    // Compared with the size last wanted, not the one the window got. If the desktop goes from
    // 1920×1080 to 2560×1440 but the fit yields less, wanted_size still becomes 2560×1440 and the
    // next upkeep stops here instead of fitting again.
    if (*size == wanted_size.value_or(std::pair(window_width, window_height))) return;
    log::info(log_target, "桌面尺寸变化: {}×{} → {}×{}", window_width, window_height, size->first, size->second);
    const auto fitted = desktop.fit_to_parent(attachment->own, attachment->parent, placement);
    wanted_size = *size;
    window_width = std::max<std::uint32_t>(fitted.first, 1);
    window_height = std::max<std::uint32_t>(fitted.second, 1);
    if (surface) surface->resize(window_width, window_height);
}

} // namespace lumo::wall
