/*
 * Picks a tool's path by trying the sources in order and returning at the first hit, labelled with
 * its source.
 */
#include "src/commands/resolve_tool.hpp"

#include <filesystem>
#include <system_error>

namespace lumo::commands {

ToolStatus resolve_tool(const std::optional<std::string>& setting, const std::optional<std::string>& bundled,
                        const std::optional<std::string_view>& path_variable, std::string_view file_name) {
    if (setting) return {*setting, "manual"};
    if (bundled) return {*bundled, "bundled"};
    if (path_variable) {
        std::string_view rest = *path_variable;
        while (true) {
            const auto colon = rest.find(':');
            // After the last colon find gives npos and substr takes the whole rest: "/a::/b"
            // yields "/a", an empty entry, then "/b".
            const std::string_view folder = rest.substr(0, colon);
            if (!folder.empty()) {
                const auto candidate = std::filesystem::path(folder) / file_name;
                std::error_code ec;
                // Follows links, so a dangling one is passed over; with the error code a failed
                // lookup moves on instead of throwing.
                const auto status = std::filesystem::status(candidate, ec);
                if (!ec && std::filesystem::exists(status) && !std::filesystem::is_directory(status)) {
                    return {candidate.string(), "path"};
                }
            }
            if (colon == std::string_view::npos) break;
            rest.remove_prefix(colon + 1);
        }
    }
    return {std::nullopt, "none"};
}

} // namespace lumo::commands
