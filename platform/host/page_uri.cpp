#include "platform/host/page_uri.hpp"

namespace lumo::host {

std::optional<std::string> page_path_of(std::string_view uri, const PageAssets& assets) {
    const std::string prefix = std::string(page_origin) + "/";
    if (!uri.starts_with(prefix)) return std::nullopt;
    const std::string path(uri.substr(prefix.size() - 1));
    if (path.find_first_of("?#%\\") != std::string::npos) return std::nullopt;
    if (!assets.find(path)) return std::nullopt;
    return path;
}

std::string page_uri(std::string_view file) { return std::string(page_origin) + "/" + std::string(file); }

} // namespace lumo::host
