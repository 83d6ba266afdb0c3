#pragma once
// One command of the page as the host's command handler receives it, and the answer that goes
// back: resolved with JSON or rejected with a text, exactly once, from any thread.

#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace lumo::host {

struct Invocation {
    std::string name;
    std::string args_json;
    // The label of the window whose page sent the command.
    std::string window;
};

// Copies share one answer: the first resolve or reject wins and the rest are dropped. When the
// last copy goes without an answer the page is told so, so no call of the page waits forever.
class InvokeReply {
public:
    using Answer = std::function<void(bool ok, std::string text)>;

    InvokeReply(std::string name, Answer answer) : state_(std::make_shared<State>(std::move(name), std::move(answer))) {}

    void resolve(std::string json) const { state_->give(true, std::move(json)); }
    void reject(std::string text) const { state_->give(false, std::move(text)); }

private:
    struct State {
        State(std::string n, Answer a) : name(std::move(n)), answer(std::move(a)) {}
        State(const State&) = delete;
        State& operator=(const State&) = delete;
        ~State() {
            if (answer) answer(false, "Command " + name + " was not answered");
        }
        void give(bool ok, std::string text) {
            Answer taken;
            {
                const std::lock_guard lock(mutex);
                taken = std::move(answer);
                answer = nullptr;
            }
            if (taken) taken(ok, std::move(text));
        }
        std::mutex mutex;
        std::string name;
        Answer answer;
    };
    std::shared_ptr<State> state_;
};

} // namespace lumo::host
