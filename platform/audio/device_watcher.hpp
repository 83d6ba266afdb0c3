#pragma once
// The device watcher: the thread "audio-dev-watch" subscribes to the sound server's sink and
// server events, turns them into device events, gathers them in 700 ms batches and hands each
// batch on. A connection lost when the server restarts is made again; the devices found then
// are reported as if they had just appeared, since whatever was open died with the server.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace lumo::audio {

struct DeviceEvent {
    enum class Kind { DefaultChanged = 0, Added = 1, Removed = 2 };
    Kind kind;
    std::optional<std::string> id;  // DefaultChanged: none when there is no default any more
    friend bool operator==(const DeviceEvent&, const DeviceEvent&) = default;
};

class DeviceWatcher {
public:
    using Post = std::function<void(std::vector<DeviceEvent>)>;

    static constexpr auto batch_time = std::chrono::milliseconds(700);
    // Tries logged one by one; after them the watcher goes on trying, quietly, the pause between
    // two tries doubling from `retry_pause` up to `retry_pause_limit`: a sound server that
    // restarts (an update, a crash) is found again within that pause of its return, however
    // long it was away. Until then a renderer whose output went with the old server may have
    // nothing else to bring its music back, and a try costs one refused connection.
    static constexpr int connect_tries = 3;
    static constexpr auto retry_pause = std::chrono::seconds(1);
    static constexpr auto retry_pause_limit = std::chrono::seconds(2);

    // Starts the thread; `post` runs on it with every batch.
    explicit DeviceWatcher(Post post);
    DeviceWatcher(const DeviceWatcher&) = delete;
    DeviceWatcher& operator=(const DeviceWatcher&) = delete;
    ~DeviceWatcher();

    // Called from the server's callbacks.
    void send(DeviceEvent event);
    void lost();

private:
    struct Item {
        std::optional<DeviceEvent> event;  // none: the connection was lost
    };

    void run(std::stop_token stop);
    bool pause(std::stop_token& stop, std::chrono::steady_clock::duration time);

    Post post_;
    std::mutex mutex_;
    std::condition_variable_any changed_;
    std::deque<Item> items_;
    std::jthread thread_;
};

} // namespace lumo::audio
