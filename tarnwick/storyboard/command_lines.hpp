#pragma once
// The lines below an element: commands (F, M, MX, MY, S, V, R, C, P), loop groups (L) and
// trigger groups (T), whose own commands are indented deeper.

#include "tarnwick/storyboard/script_cursor.hpp"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tarnwick::storyboard {

// A command line as a command, or nothing when it is unusable.
std::optional<StoryboardCommand> read_command(std::span<const std::string> fields);

// Reads a command line and files it under the open group or element by its indentation depth.
void read_command_line(ScriptCursor& cursor, std::size_t depth, std::string_view rest);
void read_loop_line(ScriptCursor& cursor, std::span<const std::string> fields);
void read_trigger_line(ScriptCursor& cursor, std::span<const std::string> fields);

// Closes the open group into the open element (a group without an element is discarded).
void finish_group(ScriptCursor& cursor);

} // namespace tarnwick::storyboard
