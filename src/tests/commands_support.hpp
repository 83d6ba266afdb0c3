#pragma once
// The page commands' tests: an application over the recording host (and the fake renderer, when
// a test starts one), its run time, and replies caught for the test to wait on.

#include "src/commands/dispatch.hpp"
#include "src/tests/ctl_support.hpp"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace lumo::commands::test {

using namespace std::chrono_literals;

#if defined(LUMO_SANITIZED)
inline constexpr auto reply_timeout = 60s;
#else
inline constexpr auto reply_timeout = 20s;
#endif

struct Answer {
    bool ok = false;
    std::string text;
    friend bool operator==(const Answer&, const Answer&) = default;
};

inline Answer resolved(std::string text) { return {true, std::move(text)}; }
inline Answer rejected(std::string text) { return {false, std::move(text)}; }

inline std::ostream& operator<<(std::ostream& out, const Answer& a) {
    return out << (a.ok ? "resolved " : "rejected ") << a.text;
}

// Collects every answer its replies give (the dispatcher must give exactly one each). Copies
// share the answers, and a reply given after the test stopped waiting still has them.
class Replies {
public:
    Reply make() {
        return Reply([shared = shared_](bool ok, std::string text) {
            std::lock_guard lock(shared->mutex);
            shared->answers.push_back({ok, std::move(text)});
            shared->changed.notify_all();
        });
    }
    bool wait_count(std::size_t n, std::chrono::milliseconds timeout = reply_timeout) {
        std::unique_lock lock(shared_->mutex);
        return shared_->changed.wait_for(lock, timeout, [&] { return shared_->answers.size() >= n; });
    }
    std::vector<Answer> answers() {
        std::lock_guard lock(shared_->mutex);
        return shared_->answers;
    }

private:
    struct Shared {
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<Answer> answers;
    };
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

// The controller over the fake renderer, and the page's dispatcher.
struct CommandsApp {
    ctl::test::FakeApp fake;
    Runtime runtime;

    explicit CommandsApp(Settings settings = Settings::defaults(), std::optional<std::filesystem::path> resources = std::nullopt)
        : fake(std::move(settings), {"lumo"}, std::move(resources)) {}

    ctl::App& app() { return *fake.app; }
    ctl::WallState& state() { return fake.app->state(); }

    // Invokes and waits for the one answer.
    Answer call(std::string_view name, std::string_view args = "{}") {
        Replies replies;
        invoke(fake.app, runtime, name, args, "main", replies.make());
        if (!replies.wait_count(1)) return rejected("no reply in time");
        return replies.answers().front();
    }
};

} // namespace lumo::commands::test
