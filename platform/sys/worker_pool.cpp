#include "platform/sys/worker_pool.hpp"

#include <pthread.h>

#include <algorithm>
#include <utility>

namespace lumo::sys {

WorkerPool::WorkerPool(std::string name, std::size_t max_threads)
    : name_(std::move(name)), max_threads_(std::max<std::size_t>(max_threads, 1)) {
    if (name_.size() > 15) name_.resize(15);
}

WorkerPool::~WorkerPool() {
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        threads = std::move(threads_);
    }
    wake_.notify_all();
    for (auto& thread : threads) thread.join();
}

bool WorkerPool::submit(Job job) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return false;
        queue_.push_back(std::move(job));
        // A job waiting beyond the idle threads gets a thread of its own while the limit allows.
        if (queue_.size() > idle_ && threads_.size() < max_threads_) {
            threads_.emplace_back([this] { work(); });
            pthread_setname_np(threads_.back().native_handle(), name_.c_str());
        }
    }
    wake_.notify_one();
    return true;
}

std::size_t WorkerPool::threads_started() {
    std::lock_guard lock(mutex_);
    return threads_.size();
}

void WorkerPool::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        ++idle_;
        wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        --idle_;
        // Queued jobs still run while the pool stops: their callers wait for their results.
        if (queue_.empty()) return;
        Job job = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        job();
        job = nullptr;  // what the job holds is released outside the lock
        lock.lock();
    }
}

} // namespace lumo::sys
