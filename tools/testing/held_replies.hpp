#pragma once
// Replies of chosen commands kept back until a test lets them go: the way to have a call still
// out while the test reloads or closes the page, and then see where its late reply ends up.
// Copies share what they hold; any thread.

#include "platform/host/core.hpp"
#include "platform/host/invocation.hpp"

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace lumo::testing {

class HeldReplies {
public:
    // From now on every reply of `command` is kept, until `release`.
    void hold(const std::string& command) {
        const std::lock_guard lock(shared_->mutex);
        shared_->held.try_emplace(command);
    }

    // The held commands, each with the number of replies it keeps.
    std::map<std::string, std::size_t> kept() const {
        const std::lock_guard lock(shared_->mutex);
        std::map<std::string, std::size_t> counts;
        for (const auto& [command, replies] : shared_->held) counts[command] = replies.size();
        return counts;
    }

    // Gives the kept replies of `command` in the order they came and holds it no more; how many.
    std::size_t release(const std::string& command) {
        std::vector<Kept> taken;
        {
            const std::lock_guard lock(shared_->mutex);
            const auto it = shared_->held.find(command);
            if (it == shared_->held.end()) return 0;
            taken = std::move(it->second);
            shared_->held.erase(it);
        }
        for (auto& k : taken) give(k.reply, k.ok, std::move(k.text));
        return taken.size();
    }

    // `inner`, with the replies of held commands kept on their way back.
    host::CommandHandler wrap(host::CommandHandler inner) const {
        return [shared = shared_, inner = std::move(inner)](host::Core& core, host::Invocation call, host::InvokeReply reply) {
            // The command runs with the lock released: a slow one must not hold up `hold` or
            // `release`, nor the other commands.
            if (!is_held(*shared, call.name)) return inner(core, std::move(call), std::move(reply));
            const std::string name = call.name;
            host::InvokeReply kept(name, [shared, name, reply](bool ok, std::string text) {
                {
                    const std::lock_guard lock(shared->mutex);
                    if (const auto it = shared->held.find(name); it != shared->held.end()) {
                        it->second.push_back(Kept{reply, ok, std::move(text)});
                        return;
                    }
                }
                give(reply, ok, std::move(text));
            });
            inner(core, std::move(call), std::move(kept));
        };
    }

private:
    struct Kept {
        host::InvokeReply reply;
        bool ok;
        std::string text;
    };
    struct Shared {
        std::mutex mutex;
        std::map<std::string, std::vector<Kept>> held;
    };

    static bool is_held(Shared& shared, const std::string& command) {
        const std::lock_guard lock(shared.mutex);
        return shared.held.contains(command);
    }

    static void give(const host::InvokeReply& reply, bool ok, std::string text) {
        if (ok) {
            reply.resolve(std::move(text));
        } else {
            reply.reject(std::move(text));
        }
    }

    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

} // namespace lumo::testing
