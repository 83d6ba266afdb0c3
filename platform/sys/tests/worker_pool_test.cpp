/*
 * Checks the pool's limit on threads and its handling of jobs still queued at destruction. Both
 * tests submit more jobs than the pool may have threads: the first holds its jobs at a gate to
 * count those running together, the second leaves it to the destructor to drain the queue.
 */
#include "platform/sys/worker_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace lumo::sys {
namespace {

using namespace std::chrono_literals;

TEST(WorkerPool, RunsAtMostItsLimitAtOnce) {
    std::mutex mutex;
    std::condition_variable changed;
    int running = 0;
    int most = 0;
    int finished = 0;
    bool open = false;
    {
        // The inner scope joins the threads before the mutex and counters that the jobs capture by
        // reference go away, and before `most` is read without the lock.
        WorkerPool pool("test-pool", 3);
        for (int i = 0; i < 6; ++i) {
            ASSERT_TRUE(pool.submit([&] {
                std::unique_lock lock(mutex);
                most = std::max(most, ++running);
                changed.notify_all();
                // Waiting gives up the mutex, so further jobs can get in and be counted.
                changed.wait(lock, [&] { return open; });
                --running;
                ++finished;
                changed.notify_all();
            }));
        }
        {
            std::unique_lock lock(mutex);
            ASSERT_TRUE(changed.wait_for(lock, 60s, [&] { return running == 3; }));
        }
        EXPECT_EQ(pool.threads_started(), 3u);
        {
            std::lock_guard lock(mutex);
            open = true;
        }
        changed.notify_all();
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, 60s, [&] { return finished == 6; }));
    }
    EXPECT_EQ(most, 3);

}

TEST(WorkerPool, QueuedJobsRunBeforeTheDestructorReturns) {
    std::atomic<int> ran = 0;
    {
        WorkerPool pool("test-pool", 2);
        for (int i = 0; i < 200; ++i) {
            ASSERT_TRUE(pool.submit([&] {
                std::this_thread::sleep_for(50us);
                ++ran;
            }));
        }
    }
    EXPECT_EQ(ran.load(), 200);
}

} // namespace
} // namespace lumo::sys
