#include "src/ctl/self_end.hpp"

#include "platform/sys/log.hpp"
#include "src/ctl/app.hpp"
#include "src/ctl/event_pump.hpp"
#include "src/ctl/playback_restore.hpp"
#include "src/ctl/renderer_process.hpp"

#include <fmt/format.h>

#include <cstring>
#include <thread>
#include <utility>

namespace lumo::ctl {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view self_end_log_target = "lumo::ctl";

// Takes the ended renderer out of the slot, unless a command has already replaced it, and waits
// for its status: its output has ended, so it is ending, but a process the system is ending closes
// its pipes a moment before it can be waited for.
std::optional<sys::ExitStatus> reap(App& app, const std::shared_ptr<std::atomic<bool>>& output_ended) {
    std::unique_ptr<RunningChild> running;
    {
        std::lock_guard lock(app.state().child_lock);
        auto& slot = app.state().child;
        if (slot.running && slot.running->output_ended == output_ended) running = std::move(slot.running);
    }
    if (!running) return std::nullopt;
    const auto until = std::chrono::steady_clock::now() + 2s;
    while (std::chrono::steady_clock::now() < until) {
        auto status = running->child.try_wait();
        if (!status) break;
        if (*status) return **status;
        std::this_thread::sleep_for(5ms);
    }
    return running->child.kill();
}

// Whether the renderer had a track: its last kept event was `loaded` or `status`.
std::optional<TrackPlace> track_place_and_forget(App& app) {
    auto& state = app.state();
    std::lock_guard lock(state.last_event_lock);
    const auto kept = std::exchange(state.last_event, Event(Event::Exited{}));
    if (!kept || !(kept->get_if<Event::Loaded>() || kept->get_if<Event::Status>())) return std::nullopt;
    return place_of(kept);
}

bool exiting_or_replaced(App& app) {
    std::lock_guard lock(app.state().child_lock);
    return app.state().child.closed || app.state().child.running != nullptr;
}

} // namespace

bool SelfEnds::count_and_allow(std::chrono::steady_clock::time_point now) {
    while (!ends_.empty() && now - ends_.front() >= self_end_window) ends_.pop_front();
    ends_.push_back(now);
    return ends_.size() < self_end_limit;
}

std::string exit_text(const std::optional<sys::ExitStatus>& status) {
    if (!status) return "状态未知";
    if (status->signal == 0) return fmt::format("退出码 {}", status->code);
    const char* name = ::sigabbrev_np(status->signal);
    if (name == nullptr) return fmt::format("信号 {}", status->signal);
    return fmt::format("信号 SIG{}", name);
}

SelfEndPlan note_self_end(App& app, const std::shared_ptr<std::atomic<bool>>& output_ended) {
    const auto status = reap(app, output_ended);
    SelfEndPlan plan;
    plan.place = track_place_and_forget(app);
    std::size_t recent = 0;
    {
        std::lock_guard lock(app.state().self_end_lock);
        plan.restart = app.state().self_ends.count_and_allow(std::chrono::steady_clock::now());
        recent = app.state().self_ends.recent();
    }
    if (plan.restart) {
        log::warn(self_end_log_target, "壁纸进程自行结束({}),{} 秒后重启并恢复播放", exit_text(status),
                  self_end_restart_delay.count());
        return plan;
    }
    log::warn(self_end_log_target, "壁纸进程自行结束({}),一分钟内第 {} 次,不再自动重启", exit_text(status), recent);
    std::string payload;
    Event(Event::Error{std::string(self_end_gave_up_text)}).serialize(payload);
    app.host().emit(event_host_event, payload);
    return plan;
}

void restart_after_self_end(App& app, const SelfEndPlan& plan) {
    if (!plan.restart) return;
    // In short steps: the application's exit must not wait out the delay.
    const auto until = std::chrono::steady_clock::now() + self_end_restart_delay;
    while (std::chrono::steady_clock::now() < until) {
        if (exiting_or_replaced(app)) return;
        std::this_thread::sleep_for(20ms);
    }
    if (exiting_or_replaced(app)) return;
    if (!plan.place) {
        (void)ensure_running(app);
        return;
    }
    if (replay_library_track(app, *plan.place)) return;
    std::optional<std::string> path;
    std::optional<std::string> diff;
    {
        std::lock_guard lock(app.state().settings_lock);
        path = app.state().settings.path;
        diff = app.state().settings.diff;
    }
    // A beatmap played by its path; without one, a renderer with nothing loaded, as before.
    if (!path) {
        (void)ensure_running(app);
        return;
    }
    if (play_path(app, *path, diff, plan.place->start) && plan.place->paused) (void)send(app, Command(Command::Pause{}));
}

} // namespace lumo::ctl
