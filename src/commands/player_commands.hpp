#pragma once
// The page's player commands: each steers the renderer with one command line (a renderer is
// started first when none runs), restarts it, or quits the application. The reply says only that
// the line was written; the renderer's new state comes back as its events.

#include "src/commands/dispatch.hpp"

#include <string>

namespace lumo::commands {

Result<std::string> unload(Call& call, const Arguments& args);
Result<std::string> pause(Call& call, const Arguments& args);
Result<std::string> resume(Call& call, const Arguments& args);
// `pause` while the last kept event is a playing status, else `resume`.
Result<std::string> toggle_play(Call& call, const Arguments& args);
Result<std::string> seek(Call& call, const Arguments& args);
Result<std::string> restart_wallpaper(Call& call, const Arguments& args);
// Replies before the application ends: the exit comes from a thread of its own a moment later.
Result<std::string> quit_app(Call& call, const Arguments& args);

} // namespace lumo::commands
