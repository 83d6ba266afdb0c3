/*
 * Joins LoopCore, which does the waiting and window handling, to a queue of typed user events that
 * other code fills through proxies. During run() a private sink turns what the core reports into
 * one Event type and passes it to the handler. Proxies share ownership of the queue, so it can
 * outlive the loop; it is closed when run() returns or the loop is destroyed.
 */
#pragma once
// One event loop per process, on the main thread, with the process's own user-event type.

#include "platform/window/loop_core.hpp"
#include "platform/window/user_queue.hpp"

#include <functional>
#include <memory>
#include <utility>

namespace lumo::window {

template <class UserEvent>
class EventLoop final : public LoopControl {
public:
    using Event = LoopEvent<UserEvent>;
    using Handler = std::function<void(Event)>;

    static Result<std::unique_ptr<EventLoop>> create() {
        auto wakeup = Wakeup::create();
        if (!wakeup) return std::unexpected(wakeup.error());
        return std::unique_ptr<EventLoop>(new EventLoop(*wakeup));
    }
    ~EventLoop() override { queue_->close(); }

    LoopProxy<UserEvent> proxy() const { return LoopProxy<UserEvent>(queue_); }

    // Runs until the handler asks to exit; posts fail from then on.
    Result<void> run(Handler handler) {
        // The sink keeps references to the queue, this call's handler and the core, so it must not
        // outlive run().
        Sink sink(*queue_, handler, core_);
        auto result = core_.run(sink);
        queue_->close();
        return result;
    }

    Result<std::shared_ptr<Window>> create_window(const WindowAttributes& attributes) override {
        return core_.create_window(attributes);
    }
    void wait_until(Clock::time_point deadline) override { core_.wait_until(deadline); }
    // See LoopCore::on_display_lost.
    void on_display_lost(std::function<void(DisplayProtocol)> lost) { core_.on_display_lost(std::move(lost)); }
    // Desktop-type windows become layer surfaces on this connection, which the loop now waits on.
    void use_wayland(std::shared_ptr<wayland::Connection> connection) { core_.use_wayland(std::move(connection)); }
    void exit() override { core_.exit(); }

private:
    // The queue copies the shared pointer before the core takes it by move. That order comes from
    // the member declarations, so `queue_` must stay declared ahead of `core_`.
    explicit EventLoop(std::shared_ptr<Wakeup> wakeup)
        : queue_(std::make_shared<UserQueue<UserEvent>>(wakeup)), core_(std::move(wakeup)) {}

    class Sink final : public LoopSink {
    public:
        Sink(UserQueue<UserEvent>& queue, Handler& handler, const LoopCore& core)
            : queue_(queue), handler_(handler), core_(core) {}
        void window_event(const WindowEvent& event) override { handler_(Event(event)); }
        void user_events() override {
            for (auto& event : queue_.take_all()) {
                // Checked before each event because a handler may call exit() midway; the rest of
                // the batch is then dropped.
                if (core_.exiting()) return;
                // Choosing the alternative by index keeps the construction unambiguous whatever
                // type UserEvent is.
                handler_(Event(std::in_place_index<1>, std::move(event)));
            }
        }
        void about_to_wait() override { handler_(Event(AboutToWait{})); }

    private:
        UserQueue<UserEvent>& queue_;
        Handler& handler_;
        const LoopCore& core_;
    };

    std::shared_ptr<UserQueue<UserEvent>> queue_;
    LoopCore core_;
};

} // namespace lumo::window
