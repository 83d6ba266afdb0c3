#pragma once
// The folders the application keeps its own files in (settings, log, caches) are the user's
// alone, whatever the umask: the settings hold the user's folders and playlist, the log what
// was played and where it lies.

#include "platform/sys/error.hpp"

#include <filesystem>

namespace lumo::sys {

// Makes the folder, and every missing folder above it, with mode 0700. When it exists already
// and is ours, the group and others lose what they had of it (a folder an earlier version made
// 0755). Fails when it cannot be made or is no folder.
Result<void> make_private_folder(const std::filesystem::path& folder);

} // namespace lumo::sys
