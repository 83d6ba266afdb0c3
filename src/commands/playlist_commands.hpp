#pragma once
// The page's commands that edit the playlist and list it. The plain edits lock, edit and save in
// the command task; the three that touch the library do that on the pool for blocking work. The
// settings lock is held only to copy a setting, never together with the playlist lock.

#include "src/commands/dispatch.hpp"
#include "src/library/library.hpp"
#include "src/playlist/playlist.hpp"

#include <optional>
#include <string>

namespace lumo::commands {

// The `queue` reply: one `QueueItem` per entry in play order, from the library's sets when one
// is loaded (an entry whose set it lacks gives no row), else from the entries alone.
std::string queue_items_json(const Playlist& playlist, const Library* library, std::optional<double> target_star);

Result<std::string> playlist_clear(Call& call, const Arguments& args);
Result<std::string> playlist_remove(Call& call, const Arguments& args);
Result<std::string> playlist_remove_batch(Call& call, const Arguments& args);
Result<std::string> playlist_reorder(Call& call, const Arguments& args);
Result<std::string> playlist_add(Call& call, const Arguments& args);
Result<std::string> playlist_add_batch(Call& call, const Arguments& args);
Result<std::string> queue(Call& call, const Arguments& args);

} // namespace lumo::commands
