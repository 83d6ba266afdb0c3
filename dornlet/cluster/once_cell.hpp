#pragma once
// A value computed on first use and then kept. Readers may race to fill it: each computes its
// own copy, the first one stored stays, and every later reader sees that one.

#include <atomic>
#include <memory>

namespace dornlet {

template <class T>
class OnceCell {
public:
    OnceCell() = default;
    OnceCell(const OnceCell& other) : cell_(other.get()) {}
    OnceCell& operator=(const OnceCell& other) {
        cell_.store(other.get(), std::memory_order_release);
        return *this;
    }

    std::shared_ptr<const T> get() const { return cell_.load(std::memory_order_acquire); }
    // Stores `value` unless another thread was first; returns the value that stays.
    std::shared_ptr<const T> set(std::shared_ptr<const T> value) const {
        std::shared_ptr<const T> expected;
        if (cell_.compare_exchange_strong(expected, value, std::memory_order_acq_rel, std::memory_order_acquire)) return value;
        return expected;
    }

private:
    mutable std::atomic<std::shared_ptr<const T>> cell_;
};

} // namespace dornlet
