#pragma once
// The application's tray icon: a StatusNotifierItem of ours on the session bus with its menu
// exported over com.canonical.dbusmenu. A left click on the icon and a choice in the menu come
// back as callbacks on the main context of the thread that made the icon.
//
// A desktop without a session bus or without a tray (no StatusNotifierWatcher) is not an error:
// one warning line is logged and the program goes on without a tray. When a watcher appears
// later, or a tray restarts, the item registers with it again.

#include "platform/sys/error.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace lumo::host {

struct TrayMenuItem {
    std::string id;    // handed back to `on_menu` when the item is chosen
    std::string text;  // the label shown
};

struct TrayConfig {
    std::string id;       // the item's Id
    std::string tooltip;  // shown over the icon; also the item's Title
    std::vector<std::uint8_t> icon_png;
    std::vector<TrayMenuItem> menu;  // in order, every item enabled
    std::function<void()> on_activate;                 // left click on the icon
    std::function<void(const std::string&)> on_menu;   // a menu item's id
};

class TrayIcon {
public:
    // Fails only when the icon cannot be decoded; a missing bus or tray gives an icon that shows
    // nowhere (see above).
    static Result<std::unique_ptr<TrayIcon>> create(TrayConfig config);
    ~TrayIcon();
    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;

    // The bus name the item owns ("org.kde.StatusNotifierItem-<pid>-1"); empty without a bus.
    [[nodiscard]] const std::string& bus_name() const;
    // Whether a watcher has accepted the item since it last appeared.
    [[nodiscard]] bool registered() const;

    struct State;

private:
    explicit TrayIcon(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

} // namespace lumo::host
