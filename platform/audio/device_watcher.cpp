/*
 * Runs one thread that connects to PulseAudio, lists the sinks and the default sink, subscribes to
 * changes and then waits for work. Server callbacks turn events into items of a queue guarded by a
 * mutex; the watcher's thread drains that queue into batches and hands them to the post function.
 * A lost connection travels through the same queue as an item without an event, which ends the
 * inner loop, tears the connection down and starts the outer loop again.
 */
#include "platform/audio/device_watcher.hpp"

#include "platform/audio/output_devices.hpp"
#include "platform/audio/pulse_connection.hpp"
#include "platform/sys/log.hpp"

#include <pthread.h>

#include <algorithm>
#include <map>

namespace lumo::audio {

namespace {

constexpr std::string_view target = "lumo::audio";

// What the server's callbacks keep: touched only on the loop's thread (or with its lock held).
struct Subscription {
    DeviceWatcher* watcher = nullptr;
    std::map<std::uint32_t, std::string> sinks;  // index → name, to name a removed sink
    std::optional<std::string> default_sink;
    pa_context* context = nullptr;
};

// Fills the map for the first listing and reports nothing. PulseAudio closes a list with a call
// whose eol is nonzero and which carries no sink.
void sink_known(pa_context*, const pa_sink_info* info, int eol, void* user) {
    if (eol != 0 || info == nullptr || info->name == nullptr) return;
    static_cast<Subscription*>(user)->sinks[info->index] = info->name;
}

// Answers the query made for a new sink. The name is stored now because a later removal event
// brings only the index.
void sink_added(pa_context*, const pa_sink_info* info, int eol, void* user) {
    if (eol != 0 || info == nullptr || info->name == nullptr) return;
    auto* s = static_cast<Subscription*>(user);
    s->sinks[info->index] = info->name;
    s->watcher->send({DeviceEvent::Kind::Added, device_id(info->name)});
}

// An empty name counts as no default, just like a missing one, so server_changed compares a single
// form of none.
std::optional<std::string> default_of(const pa_server_info* info) {
    if (info == nullptr || info->default_sink_name == nullptr || info->default_sink_name[0] == '\0') return std::nullopt;
    return std::string(info->default_sink_name);
}

void server_known(pa_context*, const pa_server_info* info, void* user) { static_cast<Subscription*>(user)->default_sink = default_of(info); }

void server_changed(pa_context*, const pa_server_info* info, void* user) {
    auto* s = static_cast<Subscription*>(user);
    auto now = default_of(info);
    if (now == s->default_sink) return;  // another server property changed
    s->default_sink = now;
    s->watcher->send({DeviceEvent::Kind::DefaultChanged, now ? std::optional(device_id(*now)) : std::nullopt});
}

// Runs as a server callback, so it must not wait for answers: it starts a query, and sink_added or
// server_changed takes the result later.
void on_event(pa_context* context, pa_subscription_event_type_t type, std::uint32_t index, void* user) {
    auto* s = static_cast<Subscription*>(user);
    const auto facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    const auto kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
    pa_operation* op = nullptr;
    if (facility == PA_SUBSCRIPTION_EVENT_SINK && kind == PA_SUBSCRIPTION_EVENT_NEW) {
        op = pa_context_get_sink_info_by_index(context, index, sink_added, s);
    } else if (facility == PA_SUBSCRIPTION_EVENT_SINK && kind == PA_SUBSCRIPTION_EVENT_REMOVE) {
        // A removed sink can no longer be queried, so its name comes from the map; an index that
        // was never learned is passed over.
        const auto found = s->sinks.find(index);
        if (found != s->sinks.end()) {
            s->watcher->send({DeviceEvent::Kind::Removed, device_id(found->second)});
            s->sinks.erase(found);
        }
    } else if (facility == PA_SUBSCRIPTION_EVENT_SERVER) {
        op = pa_context_get_server_info(context, server_changed, s);
    }
    // Sink property changes (volume, state, ports) are not device events.
    if (op != nullptr) pa_operation_unref(op);
}

void subscribed(pa_context*, int success, void* user) { *static_cast<int*>(user) = success; }

void connection_lost(void* watcher) { static_cast<DeviceWatcher*>(watcher)->lost(); }

} // namespace

DeviceWatcher::DeviceWatcher(Post post) : post_(std::move(post)) {
    thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
    // Linux takes at most 15 characters besides the terminator, which this name fills exactly.
    pthread_setname_np(thread_.native_handle(), "audio-dev-watch");
}

// Only asks for the stop. The join happens when thread_, declared last and so destroyed first,
// goes away, while the queue and mutex that run uses still exist.
DeviceWatcher::~DeviceWatcher() {
    thread_.request_stop();
    changed_.notify_all();
}

void DeviceWatcher::send(DeviceEvent event) {
    {
        const std::lock_guard lock(mutex_);
        items_.push_back({std::move(event)});
    }
    changed_.notify_all();
}

void DeviceWatcher::lost() {
    {
        const std::lock_guard lock(mutex_);
        items_.push_back({std::nullopt});
    }
    changed_.notify_all();
}

// Sleeps for `time` unless stopped first; false when stopped.
bool DeviceWatcher::pause(std::stop_token& stop, std::chrono::steady_clock::duration time) {
    std::unique_lock lock(mutex_);
    // The predicate is never true, so queued events may wake the wait but cannot end it; only the
    // stop or the time does.
    changed_.wait_for(lock, stop, time, [] { return false; });
    return !stop.stop_requested();
}

void DeviceWatcher::run(std::stop_token stop) {
    // Stays false through the first connection, so the devices found at startup are not posted as
    // events.
    bool reconnecting = false;
    std::vector<std::string> known;  // the sinks of the connection that was lost
    while (!stop.stop_requested()) {
        std::unique_ptr<PulseConnection> connection;
        auto wait = std::chrono::duration_cast<std::chrono::steady_clock::duration>(retry_pause);
        for (int attempt = 1; !connection; ++attempt) {
            auto made = PulseConnection::connect("Lumo device watcher", server_answer_time);
            if (made) {
                connection = std::move(*made);
                break;
            }
            if (attempt <= connect_tries) {
                log::warn(target, "[audio] 设备事件枚举器创建失败(第{}次):{}", attempt, made.error().message());
            }
            if (attempt == connect_tries) log::warn(target, "[audio] 设备事件监听不可用,退回轮询兜底");
            if (!pause(stop, wait)) return;
            // With the current constants the pauses run 1, 2, 2, ... seconds; a later reconnection
            // starts again at 1.
            wait = std::min<std::chrono::steady_clock::duration>(wait * 2, retry_pause_limit);
        }

        Subscription subscription;
        subscription.watcher = this;
        std::vector<DeviceEvent> reconnected;
        {
            const PulseLock lock(connection->loop());
            // One deadline is shared by the three requests below instead of each getting its own.
            const auto deadline = std::chrono::steady_clock::now() + server_answer_time;
            pa_context* context = connection->context();
            subscription.context = context;
            connection->finish(pa_context_get_sink_info_list(context, sink_known, &subscription), deadline);
            connection->finish(pa_context_get_server_info(context, server_known, &subscription), deadline);
            pa_context_set_subscribe_callback(context, on_event, &subscription);
            connection->on_lost(connection_lost, this);
            int ok = 0;
            const auto mask = static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SERVER);
            if (!connection->finish(pa_context_subscribe(context, mask, subscribed, &ok), deadline) || ok == 0) {
                log::warn(target, "[audio] 设备事件注册失败({}),退回轮询兜底", connection->error_text());
                // The callback points at a local of this round, so it comes off before the return
                // destroys it. That return ends the thread: unlike a failed connection, a refused
                // subscription is not tried again.
                pa_context_set_subscribe_callback(context, nullptr, nullptr);
                return;
            }
            if (reconnecting) {
                // The old server's devices went with it, and the new one's have just come: one
                // batch, so that whatever played on the old server is rebuilt once. It is whole
                // already, so it goes at once rather than after the batch time.
                for (const auto& name : known) reconnected.push_back({DeviceEvent::Kind::Removed, device_id(name)});
                // If a and b were known and only a came back, the batch reads Removed a, Removed
                // b, Added a, DefaultChanged.
                for (const auto& [index, name] : subscription.sinks) {
                    reconnected.push_back({DeviceEvent::Kind::Added, device_id(name)});
                }
                reconnected.push_back({DeviceEvent::Kind::DefaultChanged, subscription.default_sink
                                                                              ? std::optional(device_id(*subscription.default_sink))
                                                                              : std::nullopt});
            }
        }
        log::info(target, "[audio] 设备事件监听已启动 (PulseAudio subscribe)");
        // Posted after the loop's lock is released, so a slow receiver does not hold up the
        // connection.
        if (!reconnected.empty()) post_(std::move(reconnected));

        bool lost_connection = false;
        while (!stop.stop_requested() && !lost_connection) {
            std::vector<DeviceEvent> batch;
            std::unique_lock lock(mutex_);
            // The wait gives false only when a stop is asked for while the queue is empty.
            if (!changed_.wait(lock, stop, [&] { return !items_.empty(); })) break;
            // The time counts from the first item and later ones do not extend it, so a steady
            // flow of events still goes out in batches.
            const auto until = std::chrono::steady_clock::now() + batch_time;
            while (true) {
                while (!items_.empty()) {
                    auto item = std::move(items_.front());
                    items_.pop_front();
                    if (!item.event) {
                        lost_connection = true;
                        continue;
                    }
                    batch.push_back(std::move(*item.event));
                }
                // A loss with no events gathered ends the batch at once; otherwise the events wait
                // out the batch time and are posted before the connection is remade.
                if (batch.empty() && lost_connection) break;
                if (!changed_.wait_until(lock, stop, until, [&] { return !items_.empty(); })) break;
            }
            // Unlocked before posting, so callbacks calling send or lost are not blocked while the
            // receiver works. A batch still unposted when the stop comes is dropped.
            lock.unlock();
            if (stop.stop_requested()) break;
            if (!batch.empty()) post_(std::move(batch));
        }
        {
            const PulseLock lock(connection->loop());
            // Both callbacks point at the subscription or this watcher, so they are detached under
            // the loop's lock before the connection goes; the names are then kept for the next
            // round's Removed events.
            pa_context_set_subscribe_callback(connection->context(), nullptr, nullptr);
            connection->on_lost(nullptr, nullptr);
            known.clear();
            for (const auto& [index, name] : subscription.sinks) known.push_back(name);
        }
        connection.reset();
        {
            // What the old connection still sent is stale once it is gone.
            const std::lock_guard lock(mutex_);
            items_.clear();
        }
        reconnecting = true;
    }
}

} // namespace lumo::audio
