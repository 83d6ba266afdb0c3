// Quitting the application: the renderer's `quit` first, then the exit request from a thread of
// its own once the delay has passed, while the caller has long returned.

#include "src/ctl/quit.hpp"
#include "src/tests/ctl_support.hpp"

#include <gtest/gtest.h>

#include <future>

namespace lumo::ctl::test {
namespace {

TEST(CtlQuit, QuitGoesToTheRendererAndTheExitIsAskedForOnlyAfterTheDelay) {
    FakeApp fake;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<std::chrono::milliseconds> asked;
    quit_application(*fake.app, [&asked, released](std::chrono::milliseconds delay) {
        asked.set_value(delay);
        released.wait();
    });
    // The caller is back before the delay is over; the renderer was started for the `quit`.
    auto asked_delay = asked.get_future();
    ASSERT_EQ(asked_delay.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(asked_delay.get(), 300ms);
    ASSERT_TRUE(fake.wait_received(22));
    const auto lines = fake.received();
    EXPECT_EQ(lines.size(), 22u);
    EXPECT_EQ(lines.back(), R"({"cmd":"quit"})");
    EXPECT_TRUE(fake.host->exit_requests().empty());

    release.set_value();
    ASSERT_TRUE(fake.host->wait_exit_request());
    EXPECT_EQ(fake.host->exit_requests().front().code, 0);
}

TEST(CtlQuit, AFailedQuitStillEndsTheApplicationAfterTheRealDelay) {
    // No renderer can be started: the send fails, which changes nothing about the exit.
    FakeApp fake(Settings::defaults(), {"lumo"}, std::nullopt, std::filesystem::path("/nonexistent/lumo-renderer"));
    const auto before = std::chrono::steady_clock::now();
    quit_application(*fake.app);
    ASSERT_TRUE(fake.host->wait_exit_request());
    const auto requests = fake.host->exit_requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests.front().code, 0);
    EXPECT_GE(requests.front().at - before, 300ms);
    EXPECT_FALSE(fake.running());
}

} // namespace
} // namespace lumo::ctl::test
