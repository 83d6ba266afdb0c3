#pragma once
// Where the single-instance socket and its lock live: `com.velthar.lumo` in the user's runtime
// folder ($XDG_RUNTIME_DIR), used only when it is a real folder of ours that nobody else can
// enter; otherwise the private temporary folder (which is refused in the same cases).

#include "platform/sys/error.hpp"

#include <filesystem>
#include <optional>
#include <string_view>

namespace lumo::host {

Result<std::filesystem::path> single_instance_dir();
// The same from a given runtime folder (none: unset) and temporary base, for tests.
Result<std::filesystem::path> single_instance_dir_from(std::optional<std::string_view> runtime_dir,
                                                       const std::filesystem::path& temp_base);

} // namespace lumo::host
