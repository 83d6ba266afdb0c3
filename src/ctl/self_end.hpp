#pragma once
// A renderer whose output ended without `exited`, and without the controller's `quit` or kill:
// it crashed, someone else killed it, or it ended for a reason of its own. The controller says so,
// reaps it and counts it as not running; a second later a new renderer plays on where the old one
// was. After the third such end within a minute it waits for the user (any command starts one).

#include "platform/sys/child_process.hpp"
#include "src/ctl/self_end_count.hpp"
#include "src/ctl/track_place.hpp"

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace lumo::ctl {

inline constexpr std::chrono::seconds self_end_restart_delay{1};
inline constexpr std::string_view self_end_gave_up_text =
    "壁纸进程一分钟内 3 次意外结束,已停止自动重启(任意操作或「重启壁纸」可再次启动)";

// "退出码 1", "信号 SIGSEGV"; "状态未知" when it could not be had.
std::string exit_text(const std::optional<sys::ExitStatus>& status);

// What follows one end by itself.
struct SelfEndPlan {
    bool restart = false;
    // Where its track stood; none when it had no track loaded (the new renderer loads nothing).
    std::optional<TrackPlace> place;
};

// Called by the event pump of the renderer whose output ended so, before the page hears
// `exited`: reaps the renderer when it still holds the child slot, logs at Warn with its exit
// code or signal, keeps `exited` as the last event, and counts the end. After the third within a
// minute the page gets an `error` with the text above, and no restart is planned.
SelfEndPlan note_self_end(App& app, const std::shared_ptr<std::atomic<bool>>& output_ended);

// Waits the restart delay, then, unless the application is exiting or a renderer has been started
// in the meantime, starts one: the library track, else the beatmap saved by its path, again at its
// place (paused again when it was paused); with neither, or no place, one with nothing loaded.
void restart_after_self_end(App& app, const SelfEndPlan& plan);

} // namespace lumo::ctl
