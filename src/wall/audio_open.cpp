/*
 * Finds and opens the output in a bounded retry loop, looking the device up afresh on each attempt
 * so that one appearing between attempts is still used. It blocks the calling thread during the
 * pauses, 1.2 s in all when every attempt fails.
 */
#include "src/wall/audio_open.hpp"

#include "platform/sys/log.hpp"
#include "src/wall/log_target.hpp"

#include <thread>

namespace lumo::wall {

std::optional<AudioPipeline> open_audio(const std::optional<std::string>& device, const AudioOpenSteps& steps) {
    std::optional<AudioPipeline> pipeline;
    std::optional<std::string> found_id;
    for (int attempt = 0; attempt < audio_open_attempts && !pipeline; ++attempt) {
        if (const auto found = steps.find(device)) {
            found_id = found->id;
            pipeline = steps.open(*found);
        } else {
            // Forgets an earlier find, so the closing log line tells what the last attempt saw.
            found_id.reset();
        }
        if (!pipeline && attempt == 0 && steps.first_refused) steps.first_refused();
        if (!pipeline && attempt + 1 < audio_open_attempts) {
            const std::chrono::milliseconds pause((attempt + 1) * 200);
            if (steps.sleep) {
                steps.sleep(pause);
            } else {
                std::this_thread::sleep_for(pause);
            }
        }
    }
    if (found_id) {
        // Logged for a device that was found, even if opening it failed.
        log::info(log_target, "[audio] 目标端点:{}", *found_id);
    } else {
        log::warn(log_target, "[audio] 无可用输出端点(指定失效且无默认)");
    }
    return pipeline;
}

} // namespace lumo::wall
