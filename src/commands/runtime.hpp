#pragma once
// The run time of the page's asynchronous commands: a few task workers that run the command
// tasks, and a larger pool for blocking work (library loads, scans, dialogs, device lists) that
// tasks hand their slow steps to and wait for. The two are apart so that a task waiting for a
// job never holds the thread that job needs. Both are joined when the run time is destroyed.
//
// Callers never hold a lock of WallState while they wait for a job.

#include "platform/sys/error.hpp"
#include "platform/sys/worker_pool.hpp"

#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace lumo::commands {

// The text a command replies when a job of its own ended abnormally: "后台任务异常结束: {what}".
std::string abnormal_end_text(std::string_view what);
// The same for an exception caught in flight.
std::string abnormal_end_text(const std::exception_ptr& error);

class Runtime {
public:
    static constexpr std::size_t default_task_workers = 4;
    static constexpr std::size_t default_blocking_threads = 64;

    explicit Runtime(std::size_t task_workers = default_task_workers,
                     std::size_t blocking_threads = default_blocking_threads)
        : blocking_("lumo-blocking", blocking_threads), tasks_("lumo-task", task_workers) {}

    // Starts a command task; false once the run time is being destroyed.
    bool spawn(std::function<void()> task) { return tasks_.submit(std::move(task)); }

    // Runs `job` on the pool for blocking work and waits for its result. A job that throws, or
    // that the pool no longer takes, ends abnormally: the error is the abnormal-end text.
    template <class F>
    auto run_blocking(F&& job) -> Result<std::invoke_result_t<F&>> {
        using T = std::invoke_result_t<F&>;
        auto task = std::make_shared<std::packaged_task<T()>>(std::forward<F>(job));
        auto result = task->get_future();
        if (!blocking_.submit([task] { (*task)(); })) return fail(abnormal_end_text("the pool for blocking work has stopped"));
        try {
            if constexpr (std::is_void_v<T>) {
                result.get();
                return {};
            } else {
                return result.get();
            }
        } catch (...) {
            return fail(abnormal_end_text(std::current_exception()));
        }
    }

    sys::WorkerPool& blocking_pool() { return blocking_; }
    sys::WorkerPool& task_pool() { return tasks_; }

private:
    // Declared first so that it is destroyed last: tasks still running may wait for its jobs.
    sys::WorkerPool blocking_;
    sys::WorkerPool tasks_;
};

} // namespace lumo::commands
