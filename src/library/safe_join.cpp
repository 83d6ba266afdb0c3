#include "src/library/safe_join.hpp"

#include <algorithm>
#include <string>

namespace lumo::library {
namespace {

bool is_control(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
}

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

} // namespace

bool stays_inside(std::string_view name) {
    if (name.empty() || std::any_of(name.begin(), name.end(), is_control)) return false;
    std::string relative(name);
    std::replace(relative.begin(), relative.end(), '\\', '/');
    if (relative.front() == '/') return false;
    if (relative.size() >= 2 && is_ascii_letter(relative[0]) && relative[1] == ':') return false;
    std::string_view rest = relative;
    while (!rest.empty()) {
        const auto end = rest.find('/');
        if (rest.substr(0, end) == "..") return false;
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return true;
}

std::optional<std::filesystem::path> join_inside(const std::filesystem::path& folder, std::string_view name) {
    if (!stays_inside(name)) return std::nullopt;
    std::string relative(name);
    std::replace(relative.begin(), relative.end(), '\\', '/');
    return folder / relative;
}

} // namespace lumo::library
