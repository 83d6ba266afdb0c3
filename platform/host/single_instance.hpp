#pragma once
// One control process per user. The first start owns a Unix socket (and an flock beside it, so
// that of two starts exactly one wins and a socket left by a killed owner is replaced); a later
// start hands its arguments and working folder to the owner over the socket, waits for the
// owner's acknowledgement and is told to exit. Call `claim` before any window toolkit starts.
//
// The owner accepts only its own user's processes (SO_PEERCRED), reads each message with a
// time-out on a thread of its own and hands it to the callback on the main context of the thread
// that called `serve`. Messages that are foreign, oversized or malformed are dropped with a log
// line; the owner keeps serving.

#include "platform/host/single_instance_message.hpp"
#include "platform/sys/error.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace lumo::host {

class SingleInstance {
public:
    // In the folder `single_instance_dir` gives.
    static Result<SingleInstance> claim(const std::vector<std::string>& args, const std::filesystem::path& cwd);
    static Result<SingleInstance> claim_in(const std::filesystem::path& folder, const std::vector<std::string>& args,
                                           const std::filesystem::path& cwd);

    SingleInstance(SingleInstance&&) noexcept;
    SingleInstance& operator=(SingleInstance&&) noexcept;
    ~SingleInstance();

    // True when another copy owns the instance and has taken our arguments: this one exits 0.
    [[nodiscard]] bool forwarded() const { return owner_ == nullptr; }

    // Owner only, once: from now on every later start reaches `on_second_start`, called on the
    // calling thread's main context (its GLib thread-default context) while that runs.
    void serve(std::function<void(SecondStart)> on_second_start);

    struct Owner;

private:
    explicit SingleInstance(std::unique_ptr<Owner> owner);
    std::unique_ptr<Owner> owner_;
};

} // namespace lumo::host
