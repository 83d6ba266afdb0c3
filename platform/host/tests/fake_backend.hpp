#pragma once
// A back-end without a screen: windows are records, pages are generations, posted jobs wait in a
// queue until the test drains them on its own thread (which thereby is the main thread).

#include "platform/host/backend.hpp"

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace lumo::host::testing {

struct FakeWindow {
    WindowSpec spec;
    std::uint64_t generation = 0;
    bool visible = false;
    bool minimised = false;
    bool focused = false;
    std::optional<Theme> theme;
};

struct DeliveredEvent {
    PageRef page;
    std::string name;
    std::string payload;
    std::thread::id thread;
};

class FakeBackend final : public Backend {
public:
    void attach(BackendEvents& events) override { events_ = &events; }

    Result<void> create_window(const WindowSpec& spec) override {
        if (fail_create) return fail("no display");
        auto& w = windows[spec.label];
        w = FakeWindow{spec, ++next_generation_, spec.visible, false, false, std::nullopt};
        events_->page_started(PageRef{spec.label, w.generation});
        calls.push_back("create " + spec.label);
        return {};
    }
    bool has_window(std::string_view label) const override { return windows.find(std::string(label)) != windows.end(); }
    std::optional<PageRef> current_page(std::string_view label) const override {
        const auto it = windows.find(std::string(label));
        if (it == windows.end()) return std::nullopt;
        return PageRef{it->first, it->second.generation};
    }
    void show_window(std::string_view label) override { with(label, "show", [](FakeWindow& w) { w.visible = true; }); }
    void hide_window(std::string_view label) override { with(label, "hide", [](FakeWindow& w) { w.visible = false; }); }
    void unminimise_window(std::string_view label) override {
        with(label, "unminimise", [](FakeWindow& w) { w.minimised = false; });
    }
    void minimise_window(std::string_view label) override {
        with(label, "minimise", [](FakeWindow& w) { w.minimised = true; });
    }
    void focus_window(std::string_view label) override { with(label, "focus", [](FakeWindow& w) { w.focused = true; }); }
    void destroy_window(std::string_view label) override {
        const auto it = windows.find(std::string(label));
        if (it == windows.end()) return;
        windows.erase(it);
        calls.push_back("destroy " + std::string(label));
        events_->window_destroyed(label);
    }
    void set_theme(std::string_view label, Theme theme) override {
        with(label, "theme", [theme](FakeWindow& w) { w.theme = theme; });
    }
    void deliver_event(const PageRef& page, std::string_view name, std::string_view payload_json) override {
        if (current_page(page.label) != page) return;
        events.push_back({page, std::string(name), std::string(payload_json), std::this_thread::get_id()});
    }
    std::optional<std::filesystem::path> open_file_dialog(std::string_view, std::string_view title,
                                                          const std::vector<FileFilter>& filters) override {
        dialog_title = std::string(title);
        dialog_filters = filters;
        return dialog_answer;
    }

    void post(std::function<void()> job) override {
        const std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
        wake_.notify_all();
    }
    void run(std::function<void()> ready) override {
        stopped_ = false;
        ready();
        while (!stopped_) {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return !jobs_.empty(); });
            auto job = std::move(jobs_.front());
            jobs_.pop_front();
            lock.unlock();
            job();
        }
    }
    void stop() override { stopped_ = true; }

    // Runs every job posted so far, and those they post.
    void drain() {
        for (;;) {
            std::function<void()> job;
            {
                const std::lock_guard lock(mutex_);
                if (jobs_.empty()) return;
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            job();
        }
    }

    // The page's side: sends a bridge message and keeps what comes back.
    void send(std::string_view label, std::string_view message) {
        const auto page = current_page(label).value();
        events_->page_message(page, message, [this](std::string reply) { replies.push_back(std::move(reply)); });
    }
    void reload(std::string_view label) {
        auto& w = windows.at(std::string(label));
        w.generation = ++next_generation_;
        events_->page_started(PageRef{std::string(label), w.generation});
    }
    void user_closes(std::string_view label) { events_->close_requested(label); }

    std::map<std::string, FakeWindow> windows;
    std::vector<std::string> calls;
    std::vector<std::string> replies;
    std::vector<DeliveredEvent> events;
    bool fail_create = false;
    std::optional<std::filesystem::path> dialog_answer;
    std::string dialog_title;
    std::vector<FileFilter> dialog_filters;

private:
    template <class F>
    void with(std::string_view label, const char* what, F f) {
        const auto it = windows.find(std::string(label));
        if (it == windows.end()) return;
        f(it->second);
        calls.push_back(std::string(what) + " " + std::string(label));
    }

    BackendEvents* events_ = nullptr;
    std::uint64_t next_generation_ = 0;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stopped_ = false;
};

} // namespace lumo::host::testing
