// Many threads sending at once, with a restart and a killed renderer in between: every line a
// renderer receives must be whole (the stdin lock keeps lines from interleaving), and nothing
// may deadlock (the watchdog ends the program rather than let the test hang).

#include "src/ctl/renderer_process.hpp"
#include "src/tests/ctl_support.hpp"

#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace lumo::ctl {
namespace {

using namespace std::chrono_literals;
using test::FakeApp;

TEST(ControllerStress, EightThreadsSendingThroughARestartAndAKillKeepEveryLineWhole) {
    LUMO_REQUIRE_PROGRAM(testing::built_program("lumo-fake-renderer").string());
    constexpr int threads = 8;
    constexpr int sends_each = 500;
    FakeApp fake;

    std::mutex done_mutex;
    std::condition_variable done_changed;
    bool done = false;
    std::thread watchdog([&] {
        std::unique_lock lock(done_mutex);
        if (!done_changed.wait_for(lock, 60s, [&] { return done; })) {
            std::fputs("ControllerStress: no progress for 60 s, a deadlock\n", stderr);
            std::abort();
        }
    });

    std::atomic<int> sent{0}, failed{0};
    std::atomic<bool> killed{false};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            for (int i = 0; i < sends_each; ++i) {
                if (t == 0 && i == sends_each / 2) (void)restart(*fake.app);
                if (t == 1 && i == sends_each / 3 && !killed.exchange(true)) {
                    if (const pid_t pid = fake.pid_now(); pid > 0) ::kill(pid, SIGKILL);
                }
                Command command = Command::Pause{};
                switch (i % 4) {
                case 0: command = Command::Resume{}; break;
                case 1: command = Command::Seek{static_cast<float>(t * 1000 + i)}; break;
                case 2: command = Command::SetVolume{0.5f}; break;
                default: break;
                }
                if (send(*fake.app, command)) {
                    ++sent;
                } else {
                    ++failed;
                }
            }
        });
    }
    for (auto& worker : workers) worker.join();
    {
        std::lock_guard lock(done_mutex);
        done = true;
    }
    done_changed.notify_all();
    watchdog.join();

    // The renderer running now has read everything once it has read a last marker.
    ASSERT_TRUE(send(*fake.app, Command::Seek{-1.0f}).has_value());
    const std::string marker = R"({"cmd":"seek","ms":-1.0})";
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (fake.received().empty() || fake.received().back() != marker) {
        ASSERT_LT(std::chrono::steady_clock::now(), until) << "the last renderer never read the marker";
        std::this_thread::sleep_for(5ms);
    }
    on_exit(*fake.app);
    ASSERT_TRUE(fake.wait_pumps_done());

    // Lines written to the renderer that was killed may never have been read, and sends around
    // the kill fail with a broken pipe; but every line that was read is one whole command.
    const auto received = fake.received();
    EXPECT_GT(sent.load(), threads * sends_each / 2);
    for (const auto& line : received) ASSERT_TRUE(Command::deserialize(line).has_value()) << line;
    std::printf("sent %d, failed %d, received %zu lines\n", sent.load(), failed.load(), received.size());
}

} // namespace
} // namespace lumo::ctl
