#pragma once
// The per-user folder for the renderer's temporary files (tempo-changed music, extracted
// archives): `lumo-<uid>` in the system temporary folder, which every user can write to. It is
// used only when it is a real folder of ours that nobody else can enter; anything else there
// may be a trap laid by another user, so it is refused, never followed or repaired.

#include "platform/sys/error.hpp"

#include <filesystem>

namespace lumo::sys {

// Creates the folder (mode 0700) when missing.
Result<std::filesystem::path> private_temp_dir();
// The same inside `base`, for tests.
Result<std::filesystem::path> private_temp_dir_in(const std::filesystem::path& base);

} // namespace lumo::sys
