#pragma once
// The page's commands that play from the playlist and change single entries of it, and the
// operations the playlist editing commands share with them. Each takes the locks of WallState
// one at a time and holds none while it waits for the pool, plays or sends; library loads and
// plays run on the pool for blocking work, playlist steps, saves and sends in the command task.

#include "src/commands/dispatch.hpp"
#include "src/library/library.hpp"
#include "src/playlist/queue_entry.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace lumo::commands {

inline constexpr std::string_view unknown_mode_prefix = "未知播放模式：";
inline constexpr std::string_view set_not_found_text = "谱面集不在曲库中";
inline constexpr std::string_view library_not_ready_text = "曲库未就绪,稍后再试";
inline constexpr std::string_view nothing_to_set_text = "没有可设置的条目(曲库中不存在?)";
inline constexpr std::string_view no_such_entry_text = "条目不存在";

// What an entry shows of its set: the Unicode title and artist when not empty, else the plain
// ones, and the length of the difficulty with `sha2`, else of the target-star rule's pick.
struct EntryTexts {
    std::string title;
    std::string artist;
    double length_ms = 0.0;
};
EntryTexts queue_entry_for_set(const LibrarySet& set, const std::optional<std::string>& sha2,
                               std::optional<double> target);

// Plays the current entry again after its mods or difficulty changed: from the kept `status`
// event's time, paused again when that event said paused; from 0 and playing without one. A
// failed pause after a good play is not the caller's failure: the track is loaded.
Result<void> reload_current_entry(Call& call, const QueueEntry& entry);

// The current source's library, loaded when it is not yet. It may take seconds: run it on the
// pool for blocking work.
Result<SharedLibrary> library_of_source(ctl::App& app);

// `ctl::play_track` on the pool for blocking work.
Result<void> play_on_pool(Call& call, const QueueEntry& entry, float start_ms);

Result<std::string> skip_prev(Call& call, const Arguments& args);
Result<std::string> skip_next(Call& call, const Arguments& args);
Result<std::string> playlist_set(Call& call, const Arguments& args);
Result<std::string> library_play(Call& call, const Arguments& args);
Result<std::string> queue_set_diff(Call& call, const Arguments& args);
Result<std::string> queue_set_mods(Call& call, const Arguments& args);
Result<std::string> queue_set_entry(Call& call, const Arguments& args);

} // namespace lumo::commands
