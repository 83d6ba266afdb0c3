#include "platform/sys/bounded_channel.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using lumo::sys::BoundedChannel;
using lumo::sys::ChannelClosed;
using lumo::sys::ChannelEmpty;

template <class T>
std::optional<T> value_of(std::variant<ChannelEmpty, ChannelClosed, T> got) {
    if (auto* v = std::get_if<T>(&got)) return std::move(*v);
    return std::nullopt;
}

// The producer fills the channel to its capacity, then waits; each receive lets one more in,
// and values come out in the order they went in.
TEST(BoundedChannel, SendWaitsWhileFullAndKeepsOrder) {
    BoundedChannel<int> channel(3);
    std::atomic<int> sent{0};
    std::thread producer([&] {
        for (int i = 0; i < 5; ++i) {
            if (!channel.send(i)) return;
            ++sent;
        }
    });
    // The fourth send cannot finish while nobody receives.
    for (int i = 0; i < 100 && sent.load() < 3; ++i) std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(sent.load(), 3);
    EXPECT_EQ(channel.size(), 3u);

    std::vector<int> got;
    while (got.size() < 5) {
        if (auto v = value_of(channel.receive_for(1s))) got.push_back(*v);
        else break;
    }
    producer.join();
    EXPECT_EQ(got, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_TRUE(std::holds_alternative<ChannelEmpty>(channel.try_receive()));
}

// Closing from the consuming end releases a producer blocked on a full channel; closing from
// the producing end lets the consumer drain what was queued, then reports the end.
TEST(BoundedChannel, ClosesFromEitherEnd) {
    {
        BoundedChannel<int> channel(1);
        ASSERT_TRUE(channel.send(1));
        std::atomic<bool> returned{false}, result{true};
        std::thread producer([&] {
            result = channel.send(2);
            returned = true;
        });
        std::this_thread::sleep_for(20ms);
        EXPECT_FALSE(returned.load());
        channel.close();
        producer.join();
        EXPECT_FALSE(result.load());
        EXPECT_FALSE(channel.send(3));
    }
    {
        BoundedChannel<std::unique_ptr<int>> channel(3);
        ASSERT_TRUE(channel.send(std::make_unique<int>(7)));
        channel.close();
        auto first = value_of(channel.try_receive());
        ASSERT_TRUE(first && *first);
        EXPECT_EQ(**first, 7);
        EXPECT_TRUE(std::holds_alternative<ChannelClosed>(channel.try_receive()));
        EXPECT_TRUE(std::holds_alternative<ChannelClosed>(channel.receive_for(1s)));
    }
    {
        // A receiver waiting on an empty channel wakes when the producer closes it.
        BoundedChannel<int> channel(3);
        std::thread closer([&] {
            std::this_thread::sleep_for(20ms);
            channel.close();
        });
        const auto before = std::chrono::steady_clock::now();
        EXPECT_TRUE(std::holds_alternative<ChannelClosed>(channel.receive_for(10s)));
        EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
        closer.join();
    }
}

} // namespace
