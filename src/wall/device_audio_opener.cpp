#include "src/wall/device_audio_opener.hpp"

#include "platform/sys/log.hpp"
#include "src/wall/audio_open.hpp"

#include <system_error>
#include <thread>

namespace lumo::wall {

void DeviceAudioOpener::open(std::optional<std::string> device, std::uint64_t seq, WallProxy proxy) {
    try {
        std::thread([device = std::move(device), seq, proxy = std::move(proxy)] {
            std::unique_ptr<AudioPipeline> pipeline;
            AudioOpenSteps steps;
            steps.first_refused = [&] { proxy.post(AudioOpenRefused{seq}); };
            if (auto opened = open_audio(device, steps)) pipeline = std::make_unique<AudioPipeline>(std::move(*opened));
            // When the loop is gone the event, pipeline and all, is destroyed here.
            proxy.post(AudioOpened{std::move(pipeline), seq});
        }).detach();
    } catch (const std::system_error& e) {
        // No worker: the build times out and the housekeeping tries again.
        log::warn("lumo::wall", "[audio] 无法启动音频打开线程: {}", e.what());
    }
}

} // namespace lumo::wall
