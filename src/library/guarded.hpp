#pragma once
// A value behind a mutex that remembers a holder leaving by an exception. Such a holder may have
// left the value half-changed, so later holders are told the lock is broken and decide for
// themselves what that means (the manual osu! folders refuse changes and read as unset).

#include <exception>
#include <mutex>
#include <utility>

namespace lumo::library {

template <class T>
class Guarded {
public:
    Guarded() = default;
    explicit Guarded(T value) : value_(std::move(value)) {}
    Guarded(const Guarded&) = delete;
    Guarded& operator=(const Guarded&) = delete;

    // Holds the lock for its lifetime; leaving its scope by an exception breaks the lock.
    class Access {
    public:
        explicit Access(Guarded& owner) : owner_(owner), lock_(owner.mutex_), exceptions_(std::uncaught_exceptions()) {}
        Access(const Access&) = delete;
        Access& operator=(const Access&) = delete;
        ~Access() {
            if (std::uncaught_exceptions() > exceptions_) owner_.broken_ = true;
        }

        bool broken() const { return owner_.broken_; }
        T& value() { return owner_.value_; }

    private:
        Guarded& owner_;
        std::lock_guard<std::mutex> lock_;
        int exceptions_;
    };

    Access lock() { return Access(*this); }

private:
    std::mutex mutex_;
    T value_{};
    bool broken_ = false;
};

} // namespace lumo::library
