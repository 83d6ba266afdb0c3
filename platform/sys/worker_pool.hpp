#pragma once
// A pool of worker threads running queued jobs in arrival order. Threads are started as jobs
// find none idle, up to a limit, and stay for the pool's life; the destructor lets the queued
// jobs run to their end and joins every thread, so nothing a job touches is torn down under it.
// A job must not throw: what escapes one ends the program, so callers catch inside their jobs.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace lumo::sys {

class WorkerPool {
public:
    using Job = std::function<void()>;

    // `name` names the threads (cut to the 15 bytes a thread name may have); at least one
    // thread may run.
    WorkerPool(std::string name, std::size_t max_threads);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Queues the job; false (and the job dropped) once the pool is being destroyed.
    bool submit(Job job);

    std::size_t max_threads() const { return max_threads_; }
    // How many threads have been started so far.
    std::size_t threads_started();

private:
    void work();

    std::string name_;
    std::size_t max_threads_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> queue_;
    std::size_t idle_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

} // namespace lumo::sys
