#include "platform/window/loop_core.hpp"

#include "platform/sys/log.hpp"
#include "platform/wayland/connection.hpp"
#include "platform/window/layer_window.hpp"
#include "platform/window/sdl_window.hpp"
#include "platform/window/x_errors.hpp"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <poll.h>
#include <wayland-client.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <ctime>

namespace lumo::window {

LoopCore::LoopCore(std::shared_ptr<Wakeup> wakeup) : wakeup_(std::move(wakeup)) {}

LoopCore::~LoopCore() {
    // The watches end before SDL and the Wayland connection's owners close what they watch.
    x_watch_.reset();
    wayland_watch_.reset();
    // SDL_Quit, not only the video subsystem: it also closes the D-Bus connection video opened.
    if (video_) SDL_Quit();
}

Result<void> LoopCore::start_video() {
    if (video_) return {};
    // A wallpaper must not keep the screen saver away, and signals stay the process's own.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // Everything around the windows (desktop, error handlers, GPU surfaces) speaks X11: without
    // an X display there is no window, rather than one on another video driver.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return fail(std::string("SDL video: ") + SDL_GetError());
    // DestroyNotify reaches the loop only through the window manager's events.
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    install_x_error_handler();
    video_ = true;
    return {};
}

void LoopCore::use_wayland(std::shared_ptr<wayland::Connection> connection) {
    wayland_ = std::move(connection);
    watch_wayland();
}

void LoopCore::on_display_lost(std::function<void(DisplayProtocol)> lost) {
    display_lost_ = std::move(lost);
    watch_wayland();
}

std::unique_ptr<DisplayConnectionWatch> LoopCore::watch_connection(int fd, DisplayProtocol protocol) {
    auto watch = DisplayConnectionWatch::start(fd, [lost = display_lost_, protocol] { lost(protocol); });
    if (watch) return std::move(*watch);
    // Xlib's I/O error handler still notices an X loss at the next request outside the GPU
    // layer; on Wayland the loop stops waiting on a connection that failed.
    log::warn("lumo::window", "显示连接看守线程无法启动: {}", watch.error().message());
    return nullptr;
}

void LoopCore::watch_wayland() {
    if (!display_lost_ || !wayland_ || wayland_watch_) return;
    wayland_watch_ = watch_connection(wayland_->fd(), DisplayProtocol::Wayland);
}

wayland::Connection* LoopCore::live_wayland() const {
    if (!wayland_ || wl_display_get_error(wayland_->display()) != 0) return nullptr;
    return wayland_.get();
}

Result<std::shared_ptr<Window>> LoopCore::create_window(const WindowAttributes& attributes) {
    if (attributes.desktop_type && wayland_ && wayland_->layer_shell() != nullptr) {
        auto made = LayerWindow::create(*this, *wayland_, next_layer_id_++, attributes);
        if (!made) return std::unexpected(made.error());
        windows_[(*made)->id()] = made->get();
        return std::shared_ptr<Window>(std::move(*made));
    }
    if (auto started = start_video(); !started) return std::unexpected(started.error());
    Uint32 flags = attributes.visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN;
    if (attributes.resizable) flags |= SDL_WINDOW_RESIZABLE;
    if (!attributes.decorated) flags |= SDL_WINDOW_BORDERLESS;
    const int x = attributes.position ? attributes.position->first : static_cast<int>(SDL_WINDOWPOS_UNDEFINED);
    const int y = attributes.position ? attributes.position->second : static_cast<int>(SDL_WINDOWPOS_UNDEFINED);
    // SDL reads the window type when it creates the window.
    SDL_SetHint(SDL_HINT_X11_WINDOW_TYPE, attributes.desktop_type ? "_NET_WM_WINDOW_TYPE_DESKTOP" : "_NET_WM_WINDOW_TYPE_NORMAL");
    SDL_Window* raw = SDL_CreateWindow(attributes.title.c_str(), x, y,
                                       static_cast<int>(std::max<std::uint32_t>(attributes.width, 1)),
                                       static_cast<int>(std::max<std::uint32_t>(attributes.height, 1)), flags);
    if (raw == nullptr) return fail(SDL_GetError());
    auto window = std::make_shared<SdlWindow>(*this, raw);
    auto handles = window->native_handles();
    if (!handles) return std::unexpected(handles.error());
    display_ = handles->x11_display;
    if (display_lost_ && !x_watch_ && display_ != nullptr) {
        x_watch_ = watch_connection(ConnectionNumber(static_cast<Display*>(display_)), DisplayProtocol::X11);
    }
    windows_[window->id()] = window.get();
    return std::shared_ptr<Window>(std::move(window));
}

void LoopCore::request_redraw(WindowId id) {
    if (std::find(redraws_.begin(), redraws_.end(), id) == redraws_.end()) redraws_.push_back(id);
}

void LoopCore::forget(WindowId id) {
    windows_.erase(id);
    std::erase(redraws_, id);
}

void LoopCore::dispatch_sdl(LoopSink& sink) {
    if (!video_) return;
    SDL_PumpEvents();
    std::array<SDL_Event, 64> events;
    for (;;) {
        const int n = SDL_PeepEvents(events.data(), static_cast<int>(events.size()), SDL_GETEVENT, SDL_FIRSTEVENT,
                                     SDL_LASTEVENT);
        if (n <= 0) return;
        for (int i = 0; i < n && !exit_; ++i) {
            const SDL_Event& e = events[static_cast<std::size_t>(i)];
            if (e.type == SDL_WINDOWEVENT) {
                if (!windows_.contains(e.window.windowID)) continue;
                if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                    sink.window_event({WindowEvent::Kind::Resized, e.window.windowID,
                                       static_cast<std::uint32_t>(std::max(e.window.data1, 0)),
                                       static_cast<std::uint32_t>(std::max(e.window.data2, 0))});
                } else if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
                    sink.window_event({WindowEvent::Kind::CloseRequested, e.window.windowID, 0, 0});
                }
            } else if (e.type == SDL_SYSWMEVENT && e.syswm.msg->subsystem == SDL_SYSWM_X11) {
                const XEvent& x = e.syswm.msg->msg.x11.event;
                if (x.type != DestroyNotify) continue;
                // Matched against each window's current XID: a window SDL re-created under a new
                // XID sends DestroyNotify for its old one and lives on.
                for (const auto& [id, window] : windows_) {
                    auto handles = window->native_handles();
                    if (handles && handles->x11_window == x.xdestroywindow.window) {
                        sink.window_event({WindowEvent::Kind::Destroyed, id, 0, 0});
                        break;
                    }
                }
            }
        }
        if (exit_) return;
    }
}

void LoopCore::dispatch_wayland(LoopSink& sink) {
    if (wayland::Connection* connection = live_wayland()) connection->dispatch_pending();
    for (const WindowEvent& event : std::exchange(posted_, {})) {
        if (exit_) return;
        if (windows_.contains(event.window)) sink.window_event(event);
    }
}

void LoopCore::wait() {
    Display* display = static_cast<Display*>(display_);
    if (video_ && display != nullptr) {
        // Events already read off the socket would not wake poll.
        XFlush(display);
        if (XEventsQueued(display, QueuedAlready) > 0) return;
    }
    if (video_ && SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) return;
    wl_display* wl = nullptr;
    if (wayland::Connection* connection = live_wayland()) {
        wl = connection->display();
        // Events read but not yet handled would not wake poll: the next pass handles them.
        if (wl_display_prepare_read(wl) != 0) return;
        wl_display_flush(wl);
    }
    std::array<pollfd, 3> fds{pollfd{wakeup_->fd(), POLLIN, 0}, pollfd{-1, POLLIN, 0}, pollfd{-1, POLLIN, 0}};
    nfds_t count = 1;
    if (video_ && display != nullptr) fds[count++].fd = ConnectionNumber(display);
    const nfds_t wl_slot = count;
    if (wl != nullptr) fds[count++].fd = wl_display_get_fd(wl);
    timespec timeout{};
    timespec* limit = nullptr;
    std::optional<Clock::time_point> until = deadline_;
    if (wake_by_ && (!until || *wake_by_ < *until)) until = wake_by_;
    if (until) {
        const auto left = std::max(*until - Clock::now(), Clock::duration::zero());
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        timeout.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
        timeout.tv_nsec = static_cast<long>(ns % 1'000'000'000);
        limit = &timeout;
    }
    // An interrupted wait simply ends early: the next pass waits again.
    ::ppoll(fds.data(), count, limit, nullptr);
    if (wl == nullptr) return;
    // A hung-up connection is read too: the read fails and marks the connection broken.
    if ((fds[wl_slot].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
        wl_display_read_events(wl);
    } else {
        wl_display_cancel_read(wl);
    }
}

Result<void> LoopCore::run(LoopSink& sink) {
    exit_ = false;
    while (!exit_) {
        dispatch_sdl(sink);
        if (exit_) break;
        dispatch_wayland(sink);
        if (exit_) break;
        wakeup_->drain();
        sink.user_events();
        if (exit_) break;
        for (const WindowId id : std::exchange(redraws_, {})) {
            if (!windows_.contains(id)) continue;
            sink.window_event({WindowEvent::Kind::RedrawRequested, id, 0, 0});
            if (exit_) break;
        }
        if (exit_) break;
        deadline_.reset();
        wake_by_.reset();
        sink.about_to_wait();
        if (exit_) break;
        if (redraws_.empty()) wait();
    }
    return {};
}

} // namespace lumo::window
