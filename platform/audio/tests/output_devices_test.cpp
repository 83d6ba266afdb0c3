// Listing and finding output devices, and the device watcher's batches, against private daemons.

#include "platform/audio/device_watcher.hpp"
#include "platform/audio/output_devices.hpp"
#include "platform/audio/tests/pulse_daemon.hpp"

#include <gtest/gtest.h>

#include <condition_variable>

namespace lumo::audio {
namespace {

using namespace std::chrono_literals;
using testing::PulseDaemon;
using Kind = DeviceEvent::Kind;

// Checks how an id is resolved: a known id gives its own device, and no id or an unknown one gives
// the server's current default. The listing is compared in order, names and descriptions included.
TEST(OutputDevices, ListsFindsAndFollowsTheDefault) {
    PulseDaemon daemon({"alpha", "beta"});
    ASSERT_TRUE(daemon.ready());
    EXPECT_EQ(list_output_devices(), (std::vector<OutputDeviceEntry>{{"pulse:alpha", "alpha-desc"}, {"pulse:beta", "beta-desc"}}));
    EXPECT_EQ(query_output_devices().default_id, "pulse:alpha");

    // Ids match as a whole and with their case: another system's prefix, a bare sink name and
    // "pulse:BETA" are all treated as unknown and fall back to alpha.
    struct Case {
        std::optional<std::string> id;
        std::string found;
    };
    const Case cases[] = {
        {"pulse:beta", "pulse:beta"},       {std::nullopt, "pulse:alpha"},  {"pulse:gone", "pulse:alpha"},
        {"wasapi:{0.0.0}", "pulse:alpha"},  {"beta", "pulse:alpha"},        {"pulse:BETA", "pulse:alpha"},
    };
    for (const auto& c : cases) {
        const auto device = find_output_device(c.id);
        ASSERT_TRUE(device) << c.id.value_or("none");
        EXPECT_EQ(device->id, c.found) << c.id.value_or("none");
        EXPECT_EQ("pulse:" + device->sink, device->id);
    }

    ASSERT_TRUE(daemon.pactl({"set-default-sink", "beta"}));
    // The default is asked for anew after the change, while an explicit id still wins over it.
    EXPECT_EQ(find_output_device(std::nullopt)->id, "pulse:beta");
    EXPECT_EQ(find_output_device("pulse:alpha")->id, "pulse:alpha");
}

TEST(OutputDevices, AreNoneWithoutAServer) {
    PulseDaemon daemon({"alpha"});
    daemon.stop();
    // One limit covers both calls, so neither may hang on the missing server. With no default to
    // fall back to, even an id that was valid before finds nothing.
    const auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(list_output_devices().empty());
    EXPECT_FALSE(find_output_device("pulse:alpha"));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 4500ms);
}

// The batches a watcher posts, with the time each came.
class Batches {
public:
    // The returned function holds a pointer to this object, so the Batches must outlive the
    // watcher; the tests declare it first, which destroys it last.
    DeviceWatcher::Post post() {
        return [this](std::vector<DeviceEvent> batch) {
            const std::lock_guard lock(mutex_);
            batches_.push_back({std::chrono::steady_clock::now(), std::move(batch)});
            changed_.notify_all();
        };
    }
    // Waits for the n-th batch (from 1); none when it does not come in time.
    std::optional<std::pair<std::chrono::steady_clock::time_point, std::vector<DeviceEvent>>> wait(std::size_t n,
                                                                                                  std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex_);
        // The count is tested under the lock before sleeping, so a batch that came before the call
        // is found at once. Batches are not removed, so the n-th stays at index n - 1.
        if (!changed_.wait_for(lock, limit, [&] { return batches_.size() >= n; })) return std::nullopt;
        return batches_[n - 1];
    }
    std::size_t count() {
        const std::lock_guard lock(mutex_);
        return batches_.size();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::pair<std::chrono::steady_clock::time_point, std::vector<DeviceEvent>>> batches_;
};

TEST(DeviceWatcher, BatchesSinkAndDefaultChanges) {
    PulseDaemon daemon({"alpha", "beta"});
    ASSERT_TRUE(daemon.ready());
    Batches batches;
    DeviceWatcher watcher(batches.post());
    std::this_thread::sleep_for(300ms);  // subscribed by then

    // Taken before the command, so the measured time includes running pactl; the upper limit
    // leaves room for that on top of the collecting time.
    auto asked = std::chrono::steady_clock::now();
    // pactl prints the index of the loaded module, which the unload further down needs to name it.
    const auto module = daemon.pactl({"load-module", "module-null-sink", "sink_name=gamma"});
    ASSERT_TRUE(module);
    auto batch = batches.wait(1, 3s);
    ASSERT_TRUE(batch);
    EXPECT_EQ(batch->second, (std::vector<DeviceEvent>{{Kind::Added, "pulse:gamma"}}));
    EXPECT_GE(batch->first - asked, 650ms);
    EXPECT_LT(batch->first - asked, 1500ms);

    // Two quick default changes make one batch, about 700 ms after the first.
    asked = std::chrono::steady_clock::now();
    ASSERT_TRUE(daemon.pactl({"set-default-sink", "beta"}));
    ASSERT_TRUE(daemon.pactl({"set-default-sink", "gamma"}));
    batch = batches.wait(2, 3s);
    ASSERT_TRUE(batch);
    // Both changes are reported in the order they came, although the second replaces the first as
    // the default.
    EXPECT_EQ(batch->second, (std::vector<DeviceEvent>{{Kind::DefaultChanged, "pulse:beta"}, {Kind::DefaultChanged, "pulse:gamma"}}));
    EXPECT_GE(batch->first - asked, 650ms);

    // The removed sink is named from what the watcher knew; the default moves off it.
    ASSERT_TRUE(daemon.pactl({"unload-module", std::to_string(std::stoi(*module))}));
    batch = batches.wait(3, 3s);
    ASSERT_TRUE(batch);
    ASSERT_FALSE(batch->second.empty());
    // Just the first event is compared, because a change of default may follow it in the same
    // batch.
    EXPECT_EQ(batch->second.front(), (DeviceEvent{Kind::Removed, "pulse:gamma"}));
    // Longer than the collecting time, so a stray fourth batch would have arrived before the count
    // is checked.
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(batches.count(), 3u);
}

TEST(DeviceWatcher, ComesBackAfterTheServerRestarts) {
    PulseDaemon daemon({"alpha", "beta"});
    ASSERT_TRUE(daemon.ready());
    Batches batches;
    DeviceWatcher watcher(batches.post());
    std::this_thread::sleep_for(300ms);
    daemon.stop();
    std::this_thread::sleep_for(200ms);
    ASSERT_TRUE(daemon.start());
    const auto batch = batches.wait(1, 5s);
    ASSERT_TRUE(batch);
    // A restart counts as the loss of every known sink followed by its return, even though the
    // same names come back. The removals come first, then the additions, and the default last, in
    // a single batch.
    EXPECT_EQ(batch->second, (std::vector<DeviceEvent>{{Kind::Removed, "pulse:alpha"}, {Kind::Removed, "pulse:beta"},
                                                       {Kind::Added, "pulse:alpha"}, {Kind::Added, "pulse:beta"},
                                                       {Kind::DefaultChanged, "pulse:alpha"}}));
    // And it watches the new server.
    ASSERT_TRUE(daemon.pactl({"set-default-sink", "beta"}));
    // The second batch holds just the new change, so what was found on reconnecting is not
    // reported again.
    const auto next = batches.wait(2, 3s);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->second, (std::vector<DeviceEvent>{{Kind::DefaultChanged, "pulse:beta"}}));
}

// Away for longer than the logged tries: the watcher keeps trying, and finds the server again
// within 3 s of its return however long it was away.
TEST(DeviceWatcher, FindsTheServerAgainAfterSecondsAway) {
    PulseDaemon daemon({"alpha"});
    ASSERT_TRUE(daemon.ready());
    Batches batches;
    DeviceWatcher watcher(batches.post());
    std::this_thread::sleep_for(300ms);
    daemon.stop();
    std::this_thread::sleep_for(9s);
    ASSERT_TRUE(daemon.start());
    // The clock starts once the daemon is started again, so the 9 s away do not count.
    const auto back = std::chrono::steady_clock::now();
    // The wait is longer than the 3 s allowed below, so a watcher that is slightly late fails on
    // its time and not as a missing batch.
    const auto batch = batches.wait(1, 5s);
    ASSERT_TRUE(batch);
    EXPECT_LE(std::chrono::steady_clock::now() - back, 3s);
    // The removal arrives together with the return, in the first batch: nothing was posted during
    // the seconds away.
    EXPECT_EQ(batch->second, (std::vector<DeviceEvent>{{Kind::Removed, "pulse:alpha"}, {Kind::Added, "pulse:alpha"},
                                                       {Kind::DefaultChanged, "pulse:alpha"}}));
}

} // namespace
} // namespace lumo::audio
