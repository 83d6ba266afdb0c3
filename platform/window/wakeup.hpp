#pragma once
// An eventfd that other threads signal to wake the loop from its wait.

#include "platform/sys/error.hpp"

#include <memory>

namespace lumo::window {

class Wakeup {
public:
    static Result<std::shared_ptr<Wakeup>> create();
    ~Wakeup();
    Wakeup(const Wakeup&) = delete;
    Wakeup& operator=(const Wakeup&) = delete;

    // Async-signal-safe and lock-free: any thread, any time.
    void signal() const;
    // Resets the counter, so the next wait sleeps until the next signal.
    void drain() const;
    int fd() const { return fd_; }

private:
    explicit Wakeup(int fd) : fd_(fd) {}
    int fd_;
};

} // namespace lumo::window
