#include "src/wall/device_change.hpp"

#include "platform/sys/log.hpp"
#include "src/wall/log_target.hpp"

#include <algorithm>

namespace lumo::wall {

bool device_batch_rebuilds(const std::vector<audio::DeviceEvent>& batch, const std::optional<std::string>& audio_device,
                           bool has_pipeline, bool audio_opening) {
    using Kind = audio::DeviceEvent::Kind;
    if (has_pipeline) {
        if (!audio_device) {
            if (std::ranges::none_of(batch, [](const auto& e) { return e.kind == Kind::DefaultChanged; })) return false;
            log::info(log_target, "[audio] 设备事件:默认输出设备变化,跟随切换");
            return true;
        }
        const bool ours = std::ranges::any_of(batch, [&](const auto& e) {
            return (e.kind == Kind::Added || e.kind == Kind::Removed) && e.id == audio_device;
        });
        if (!ours) return false;
        log::info(log_target, "[audio] 设备事件:指定设备状态变化,重建(失效回退默认/恢复切回)");
        return true;
    }
    if (audio_opening) return false;
    log::info(log_target, "[audio] 设备事件:尝试(重)开音频");
    return true;
}

} // namespace lumo::wall
