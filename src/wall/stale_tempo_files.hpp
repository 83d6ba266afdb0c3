#pragma once
// Tempo-changed music files left behind by earlier renderers. Another renderer that still runs
// (one started by hand beside the wallpaper) keeps its files: their names carry its pid.

#include <filesystem>
#include <functional>
#include <string_view>
#include <sys/types.h>

namespace lumo::wall {

inline constexpr std::string_view tempo_file_prefix = "lumo-bgm-";

// True for a process that exists (ours to signal or not).
bool process_alive(pid_t pid);

// Deletes every entry of `folder` whose name begins with "lumo-bgm-", except names of the form
// "lumo-bgm-{pid}-…" whose pid is not `own_pid` and `alive`. Every failure is ignored.
void remove_stale_tempo_files(const std::filesystem::path& folder, pid_t own_pid,
                              const std::function<bool(pid_t)>& alive = process_alive);

} // namespace lumo::wall
