#pragma once
// Which ffmpeg or ffprobe is in effect, and where it comes from: the path the user set (taken as
// it stands, not looked up), else the copy bundled in the resource folder, else the first folder
// of PATH that holds a file of that name.

#include <optional>
#include <string>
#include <string_view>

namespace lumo::commands {

struct ToolStatus {
    std::optional<std::string> path;
    std::string_view source;  // "manual", "bundled", "path" or "none"
    friend bool operator==(const ToolStatus&, const ToolStatus&) = default;
};

// `bundled` is the resource folder's copy when it exists; `path_variable` the value of PATH,
// none when the variable is unset. PATH is split at ":"; empty entries are passed over (they
// would mean the working folder, which is no place to take a tool from), and so is a folder
// whose entry of that name is itself a folder.
ToolStatus resolve_tool(const std::optional<std::string>& setting, const std::optional<std::string>& bundled,
                        const std::optional<std::string_view>& path_variable, std::string_view file_name);

} // namespace lumo::commands
