#pragma once
// A bounded hand-over between one producing thread and one consuming thread. A send blocks
// while the channel is full, which is what throttles a producer (a decoder writing frames) to
// the pace of its consumer. Either side may close it: a closed channel refuses sends at once
// (a blocked send returns), and the consumer still drains what was queued before it learns that
// the channel is closed.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>
#include <variant>

namespace lumo::sys {

// What a receive found: nothing waiting (yet), the channel closed and drained, or a value.
struct ChannelEmpty {};
struct ChannelClosed {};

template <class T>
class BoundedChannel {
public:
    explicit BoundedChannel(std::size_t capacity) : capacity_(capacity == 0 ? 1 : capacity) {}
    BoundedChannel(const BoundedChannel&) = delete;
    BoundedChannel& operator=(const BoundedChannel&) = delete;

    // Waits for room; false (and the value dropped) when the channel is or becomes closed.
    bool send(T value) {
        std::unique_lock lock(mutex_);
        room_.wait(lock, [&] { return closed_ || queue_.size() < capacity_; });
        if (closed_) return false;
        queue_.push_back(std::move(value));
        lock.unlock();
        ready_.notify_one();
        return true;
    }

    // Never waits.
    std::variant<ChannelEmpty, ChannelClosed, T> try_receive() {
        std::unique_lock lock(mutex_);
        return take(lock);
    }

    // Waits until a value is queued or the channel is closed, at most `timeout`.
    template <class Duration>
    std::variant<ChannelEmpty, ChannelClosed, T> receive_for(Duration timeout) {
        std::unique_lock lock(mutex_);
        ready_.wait_for(lock, timeout, [&] { return closed_ || !queue_.empty(); });
        return take(lock);
    }

    // From either end; queued values stay receivable.
    void close() {
        {
            std::lock_guard lock(mutex_);
            closed_ = true;
        }
        room_.notify_all();
        ready_.notify_all();
    }

    [[nodiscard]] bool closed() const {
        std::lock_guard lock(mutex_);
        return closed_;
    }
    [[nodiscard]] std::size_t size() const {
        std::lock_guard lock(mutex_);
        return queue_.size();
    }
    [[nodiscard]] std::size_t capacity() const { return capacity_; }

private:
    std::variant<ChannelEmpty, ChannelClosed, T> take(std::unique_lock<std::mutex>& lock) {
        if (queue_.empty()) {
            if (closed_) return ChannelClosed{};
            return ChannelEmpty{};
        }
        T value = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        room_.notify_one();
        return value;
    }

    const std::size_t capacity_;
    mutable std::mutex mutex_;
    std::condition_variable room_, ready_;
    std::deque<T> queue_;
    bool closed_ = false;
};

} // namespace lumo::sys
