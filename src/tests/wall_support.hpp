#pragma once
// A hand-stepped platform for the renderer's state: a loop that records what the handler asks,
// windows that count redraw requests, a settable clock, the event lines written, a log sink
// that keeps records, and a scratch folder for the files a test loads.

#include "platform/sys/log.hpp"
#include "src/protocol/event.hpp"
#include "src/wall/wall_app.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace lumo::wall::testing {

// A fresh folder under /tmp, removed with everything in it at the end.
struct ScratchDir {
    ScratchDir() {
        char name[] = "/tmp/lumo-wall-test-XXXXXX";
        path = ::mkdtemp(name);
    }
    ~ScratchDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::filesystem::path write(const std::string& name, const std::string& content) const {
        const auto file = path / name;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << content;
        return file;
    }
    std::filesystem::path path;
};

class ManualClock final : public MonotonicClock {
public:
    Instant now() const override { return now_; }
    void advance(std::chrono::nanoseconds by) { now_ += by; }

private:
    Instant now_ = Instant{} + std::chrono::hours(1);
};

class FakeWindow final : public window::Window {
public:
    explicit FakeWindow(window::WindowId id) : id_(id) {}
    window::WindowId id() const override { return id_; }
    Result<gpu::NativeWindow> native_handles() const override { return gpu::NativeWindow{nullptr, id_}; }
    void request_redraw() override { ++redraws_requested; }
    void set_visible(bool) override {}

    int redraws_requested = 0;

private:
    window::WindowId id_;
};

class TestLoop final : public window::LoopControl {
public:
    Result<std::shared_ptr<window::Window>> create_window(const window::WindowAttributes& attributes) override {
        created.push_back(attributes);
        return std::shared_ptr<window::Window>(std::make_shared<FakeWindow>(++last_id_));
    }
    void wait_until(window::Clock::time_point deadline) override { deadline_ = deadline; }
    void exit() override { exited = true; }

    // The deadline the handler set since the last call.
    std::optional<window::Clock::time_point> take_deadline() { return std::exchange(deadline_, std::nullopt); }

    bool exited = false;
    std::vector<window::WindowAttributes> created;  // every window asked for, in order

private:
    std::optional<window::Clock::time_point> deadline_;
    window::WindowId last_id_ = 0;
};

// Event lines written through an EventOut, read back from its pipe.
class EventPipe {
public:
    EventPipe() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
            read_ = fds[0];
            write_ = fds[1];
        }
        out = std::make_shared<EventOut>(write_);
    }
    ~EventPipe() {
        ::close(read_);
        ::close(write_);
    }
    // Every line written since the last call.
    std::vector<std::string> lines() {
        char chunk[65536];
        for (;;) {
            const ssize_t n = ::read(read_, chunk, sizeof chunk);
            if (n <= 0) break;
            pending_.append(chunk, static_cast<std::size_t>(n));
        }
        std::vector<std::string> out_lines;
        for (std::size_t end; (end = pending_.find('\n')) != std::string::npos;) {
            out_lines.push_back(pending_.substr(0, end));
            pending_.erase(0, end + 1);
        }
        return out_lines;
    }
    std::vector<Event> events() {
        std::vector<Event> out_events;
        for (const auto& line : lines()) {
            if (auto e = Event::deserialize(line)) out_events.push_back(std::move(*e));
        }
        return out_events;
    }

    std::shared_ptr<EventOut> out;

private:
    int read_ = -1;
    int write_ = -1;
    std::string pending_;
};

class CapturingSink final : public log::Sink {
public:
    CapturingSink() { log::set_sink(this); }
    ~CapturingSink() override { log::set_sink(nullptr); }
    bool enabled(log::Level, std::string_view) const override { return true; }
    void write(log::Level level, std::string_view target, std::string_view message) override {
        std::lock_guard lock(mutex_);
        records_.push_back({level, std::string(target), std::string(message)});
    }
    struct Record {
        log::Level level;
        std::string target;
        std::string message;
        bool operator==(const Record&) const = default;
    };
    std::vector<Record> records() const {
        std::lock_guard lock(mutex_);
        return records_;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        records_.clear();
    }
    bool has(log::Level level, std::string_view message) const {
        for (const auto& r : records()) {
            if (r.level == level && r.message == message) return true;
        }
        return false;
    }

private:
    mutable std::mutex mutex_;
    std::vector<Record> records_;
};

// A WallApp on the hand-stepped platform; the user-event queue is a real one nobody drains.
struct AppFixture {
    AppFixture(std::optional<std::pair<std::uint32_t, std::uint32_t>> preview = std::nullopt)
        : wakeup(*window::Wakeup::create()),
          queue(std::make_shared<window::UserQueue<WallUserEvent>>(wakeup)),
          commands(std::make_shared<CommandQueue>()),
          app(WallPlatform{loop, clock}, WallShared{WallProxy(queue), events.out, commands}, preview, std::nullopt) {}

    // Opens a fake window the way a render build would.
    FakeWindow& open_window() {
        app.window = *loop.create_window({});
        return static_cast<FakeWindow&>(*app.window);
    }

    TestLoop loop;
    ManualClock clock;
    EventPipe events;
    std::shared_ptr<window::Wakeup> wakeup;
    std::shared_ptr<window::UserQueue<WallUserEvent>> queue;
    std::shared_ptr<CommandQueue> commands;
    WallApp app;
};

// The loop's signal that it is about to wait.
inline void about_to_wait(AppFixture& f) { f.app.handle_event(window::AboutToWait{}); }

// Tempo-changed copies are rendered on detached threads, each holding the app's load generation
// until it ends, and a failed one logs. Every render is made stale (it then stops between blocks,
// silently) and its thread awaited, so that a test's log sink outlives them all.
inline void end_tempo_renders(WallApp& app) {
    app.load_generation->fetch_add(1);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (app.load_generation.use_count() > 1 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

} // namespace lumo::wall::testing
