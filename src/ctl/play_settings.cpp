#include "src/ctl/play_settings.hpp"

#include "platform/sys/utf8.hpp"
#include "src/ctl/app.hpp"
#include "src/ctl/monitor_rect.hpp"
#include "src/ctl/skin_resolve.hpp"
#include "src/ctl/upscale_spec.hpp"

#include <cmath>

namespace lumo::ctl {

PlaySettings read_play_settings(App& app) {
    PlaySettings out;
    std::optional<std::string> skin, monitor;
    {
        std::lock_guard settings_lock(app.state().settings_lock);
        const Settings& s = app.state().settings;
        out.fail = s.fail;
        out.speed = s.speed;
        out.loop_playback = s.loop_playback;
        out.force_colours = s.force_skin_colours;
        out.beatmap_hitsounds = s.beatmap_hitsounds;
        out.hidden = s.hidden;
        out.storyboard = s.storyboard;
        out.upscale = upscale_spec(s.upscale, s.upscale_quality);
        out.upscale_quality = s.upscale_quality;
        skin = s.skin;
        monitor = s.monitor;
    }
    // Asking the display and exporting a skin take time: never under the settings lock.
    out.monitor = monitor_rect(monitor ? std::optional<std::string_view>(*monitor) : std::nullopt);
    if (const auto folder = resolve_skin(app, skin)) out.skin = utf8::make_valid(folder->native());
    return out;
}

Command::Load load_command(const PlaySettings& settings, LoadTarget target) {
    Command::Load load;
    load.path = std::move(target.path);
    load.diff = std::move(target.diff);
    load.fail = settings.fail;
    load.speed = settings.speed;
    // NaN fails the comparison and starts at 0 too. So does an infinite position: the protocol
    // writes it as null, which the renderer cannot read, and the whole load would be lost.
    load.start = target.start >= 0.0f && std::isfinite(target.start) ? target.start : 0.0f;
    load.loop_playback = settings.loop_playback;
    load.manifest = std::move(target.manifest);
    load.skin = settings.skin;
    load.force_colours = settings.force_colours;
    load.hidden = settings.hidden;
    load.mods = target.mods;
    load.storyboard = settings.storyboard;
    load.video = settings.storyboard;
    load.beatmap_hitsounds = settings.beatmap_hitsounds;
    load.upscale = settings.upscale;
    load.monitor = settings.monitor;
    load.upscale_quality = settings.upscale_quality;
    return load;
}

} // namespace lumo::ctl
