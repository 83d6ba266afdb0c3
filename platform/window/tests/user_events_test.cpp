// User events through a real loop without a display: many posting threads, per-thread order,
// the wait's deadline, posts after the end, and the loop thread taking one answer out early.

#include "platform/window/event_loop.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace lumo::window {
namespace {

struct Tagged {
    int thread = 0;
    int n = 0;
};

TEST(UserEvents, TenThreadsOfTenThousandPostsAllArriveInOrderPerThread) {
    auto made = EventLoop<Tagged>::create();
    ASSERT_TRUE(made.has_value()) << made.error().message();
    EventLoop<Tagged>& loop = **made;
    constexpr int threads = 10;
    constexpr int posts = 10000;

    std::vector<std::jthread> posters;
    for (int t = 0; t < threads; ++t) {
        posters.emplace_back([proxy = loop.proxy(), t] {
            for (int n = 0; n < posts; ++n) ASSERT_TRUE(proxy.post({t, n}));
        });
    }
    std::vector<int> next(threads, 0);
    int received = 0;
    bool in_order = true;
    auto ran = loop.run([&](EventLoop<Tagged>::Event event) {
        if (auto* e = std::get_if<Tagged>(&event)) {
            in_order = in_order && e->n == next[static_cast<std::size_t>(e->thread)];
            next[static_cast<std::size_t>(e->thread)] = e->n + 1;
            if (++received == threads * posts) loop.exit();
        }
    });
    ASSERT_TRUE(ran.has_value());
    posters.clear();
    EXPECT_EQ(received, threads * posts);
    EXPECT_TRUE(in_order);
    EXPECT_FALSE(loop.proxy().post({0, 0}));
}

TEST(UserEvents, PostsFailOnceTheLoopHasEndedOrIsGone) {
    auto made = EventLoop<int>::create();
    ASSERT_TRUE(made.has_value());
    const LoopProxy<int> proxy = (*made)->proxy();
    EXPECT_TRUE(proxy.post(1));
    EventLoop<int>& loop = **made;
    ASSERT_TRUE(loop.run([&](EventLoop<int>::Event event) {
                        if (std::holds_alternative<int>(event)) loop.exit();
                    }).has_value());
    EXPECT_FALSE(proxy.post(2));
    made->reset();
    EXPECT_FALSE(proxy.post(3));
}

TEST(UserEvents, WaitsUntilThePostOrTheDeadlineAndOnlyOnce) {
    auto made = EventLoop<int>::create();
    ASSERT_TRUE(made.has_value());
    EventLoop<int>& loop = **made;
    std::vector<std::string> seen;
    const auto start = Clock::now();
    Clock::duration woke_after{};
    std::jthread late;
    ASSERT_TRUE(loop.run([&](EventLoop<int>::Event event) {
                        if (std::holds_alternative<AboutToWait>(event)) {
                            seen.push_back("wait");
                            if (seen.size() == 1) loop.wait_until(Clock::now() + std::chrono::milliseconds(30));
                            if (seen.size() == 2) {
                                woke_after = Clock::now() - start;
                                // No deadline now: only the post ends this wait.
                                late = std::jthread([proxy = loop.proxy()] {
                                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                                    proxy.post(7);
                                });
                            }
                        } else if (auto* n = std::get_if<int>(&event)) {
                            seen.push_back("user " + std::to_string(*n));
                            loop.exit();
                        }
                    }).has_value());
    EXPECT_EQ(seen, (std::vector<std::string>{"wait", "wait", "user 7"}));
    EXPECT_GE(woke_after, std::chrono::milliseconds(30));
}

// The loop's own thread takes the one event it waits for out of the queue, whether it came
// before or during the wait; the others come to the loop afterwards in their order, and a wait
// with nothing coming ends at its deadline.
TEST(UserEvents, TheLoopThreadTakesOneAnswerOutAndTheRestFollowInOrder) {
    auto made = EventLoop<int>::create();
    ASSERT_TRUE(made.has_value());
    EventLoop<int>& loop = **made;
    const LoopProxy<int> proxy = loop.proxy();
    const auto is = [](int wanted) { return [wanted](const int& n) { return n == wanted; }; };
    ASSERT_TRUE(proxy.post(1));
    ASSERT_TRUE(proxy.post(42));
    ASSERT_TRUE(proxy.post(2));
    EXPECT_EQ(proxy.take_when(is(42), Clock::now()), std::optional<int>(42));
    std::jthread later([proxy] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        proxy.post(3);
        proxy.post(43);
    });
    EXPECT_EQ(proxy.take_when(is(43), Clock::now() + std::chrono::seconds(10)), std::optional<int>(43));
    const auto before = Clock::now();
    EXPECT_EQ(proxy.take_when(is(44), before + std::chrono::milliseconds(40)), std::nullopt);
    EXPECT_GE(Clock::now() - before, std::chrono::milliseconds(40));
    std::vector<int> seen;
    ASSERT_TRUE(loop.run([&](EventLoop<int>::Event event) {
                        if (auto* n = std::get_if<int>(&event)) seen.push_back(*n);
                        if (seen.size() == 3) loop.exit();
                    }).has_value());
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
}

} // namespace
} // namespace lumo::window
