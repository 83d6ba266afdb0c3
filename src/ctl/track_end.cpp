#include "src/ctl/track_end.hpp"

#include "platform/sys/log.hpp"
#include "src/ctl/app.hpp"
#include "src/ctl/play_track.hpp"
#include "src/ctl/playlist_save.hpp"

namespace lumo::ctl {

bool on_track_ended(App& app) {
    constexpr std::string_view target = "lumo::ctl";
    WallState& state = app.state();
    if (!state.playlist_track) {
        log::info(target, "[playlist] 曲终,但当前不是播放列表曲目,不自动切歌");
        return false;
    }
    std::optional<QueueEntry> next;
    {
        std::lock_guard playlist_lock(state.playlist_lock);
        next = state.playlist.advance();
    }
    if (!next) {
        log::info(target, "[playlist] 曲终,没有下一首(单曲循环或列表为空)");
        return false;
    }
    log::info(target, "[playlist] 曲终,切到下一首 set={}", next->set_id);
    persist_playlist(app);
    if (auto played = play_track(app, *next, 0.0f); !played) {
        log::warn(target, "[playlist] 下一首加载失败: {}", played.error().root());
        return false;
    }
    return true;
}

} // namespace lumo::ctl
