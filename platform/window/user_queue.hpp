#pragma once
// User events on their way to the loop: a locked list that any thread appends to and the loop
// takes whole, and the copyable proxy through which threads post. Posting after the loop has
// ended fails, so a worker can tell that nobody will read its result.

#include "platform/window/wakeup.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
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
        arrived_.notify_all();
        // The loop drains the wake-up before it takes the list, so an event behind others that
        // are still queued is taken with them and needs no signal of its own.
        if (was_empty) wakeup_->signal();
        return true;
    }

    std::deque<T> take_all() {
        std::lock_guard lock(mutex_);
        return std::exchange(events_, {});
    }

    // Waits until `until` for an event that `wanted` accepts and takes that one out; the others
    // stay queued, in their order. None when the time is up or the queue closed first.
    template <class Wanted>
    std::optional<T> take_when(Wanted wanted, std::chrono::steady_clock::time_point until) {
        std::unique_lock lock(mutex_);
        auto found = events_.end();
        arrived_.wait_until(lock, until, [&] {
            found = std::find_if(events_.begin(), events_.end(), wanted);
            return closed_ || found != events_.end();
        });
        if (found == events_.end()) return std::nullopt;
        T event = std::move(*found);
        events_.erase(found);
        return event;
    }

    // Refuses every later post and drops what is queued.
    void close() {
        std::deque<T> dropped;
        {
            std::lock_guard lock(mutex_);
            closed_ = true;
            dropped.swap(events_);
        }
        arrived_.notify_all();
    }

private:
    std::shared_ptr<Wakeup> wakeup_;
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<T> events_;
    bool closed_ = false;
};

template <class T>
class LoopProxy {
public:
    explicit LoopProxy(std::shared_ptr<UserQueue<T>> queue) : queue_(std::move(queue)) {}

    // Thread-safe; wakes the loop. False once the loop has ended.
    bool post(T event) const { return queue_->post(std::move(event)); }
    // For the loop's own thread, when it cannot go on without a worker's answer: see UserQueue.
    template <class Wanted>
    std::optional<T> take_when(Wanted wanted, std::chrono::steady_clock::time_point until) const {
        return queue_->take_when(std::move(wanted), until);
    }

private:
    std::shared_ptr<UserQueue<T>> queue_;
};

} // namespace lumo::window
