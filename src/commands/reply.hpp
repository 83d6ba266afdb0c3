#pragma once
// The reply of one invocation: resolved with JSON text or rejected with a plain text, exactly
// once; whatever comes after the first answer is dropped. Copies share the one answer, so a task
// may carry its own copy to another thread.

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace lumo::commands {

// The JSON text of a reply that carries no value.
inline constexpr std::string_view null_reply = "null";

class Reply {
public:
    // Called once, with ok true and JSON text, or ok false and the error text.
    using Sink = std::function<void(bool ok, std::string text)>;

    explicit Reply(Sink sink) : state_(std::make_shared<State>(std::move(sink))) {}

    void resolve(std::string json) { give(true, std::move(json)); }
    void reject(std::string text) { give(false, std::move(text)); }
    bool given() const { return state_->given.load(); }

private:
    struct State {
        explicit State(Sink s) : sink(std::move(s)) {}
        Sink sink;
        std::atomic<bool> given{false};
    };

    void give(bool ok, std::string text) {
        if (state_->given.exchange(true)) return;
        auto sink = std::move(state_->sink);
        if (sink) sink(ok, std::move(text));
    }

    std::shared_ptr<State> state_;
};

} // namespace lumo::commands
