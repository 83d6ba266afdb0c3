#pragma once
// User events on their way to the loop: a locked list that any thread appends to and the loop
// takes whole, and the copyable proxy through which threads post. Posting after the loop has
// ended fails, so a worker can tell that nobody will read its result.

#include "platform/window/wakeup.hpp"

#include <deque>
#include <memory>
#include <mutex>
#include <utility>

namespace lumo::window {

template <class T>
class UserQueue {
public:
    explicit UserQueue(std::shared_ptr<Wakeup> wakeup) : wakeup_(std::move(wakeup)) {}

    bool post(T event) {
        bool was_empty = false;
        {
            std::lock_guard lock(mutex_);
            if (closed_) return false;
            was_empty = events_.empty();
            events_.push_back(std::move(event));
        }
        // The loop drains the wake-up before it takes the list, so an event behind others that
        // are still queued is taken with them and needs no signal of its own.
        if (was_empty) wakeup_->signal();
        return true;
    }

    std::deque<T> take_all() {
        std::lock_guard lock(mutex_);
        return std::exchange(events_, {});
    }

    // Refuses every later post and drops what is queued.
    void close() {
        std::deque<T> dropped;
        std::lock_guard lock(mutex_);
        closed_ = true;
        dropped.swap(events_);
    }

private:
    std::shared_ptr<Wakeup> wakeup_;
    std::mutex mutex_;
    std::deque<T> events_;
    bool closed_ = false;
};

template <class T>
class LoopProxy {
public:
    explicit LoopProxy(std::shared_ptr<UserQueue<T>> queue) : queue_(std::move(queue)) {}

    // Thread-safe; wakes the loop. False once the loop has ended.
    bool post(T event) const { return queue_->post(std::move(event)); }

private:
    std::shared_ptr<UserQueue<T>> queue_;
};

} // namespace lumo::window
