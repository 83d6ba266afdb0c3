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
    // Both separators count as they stand: the name is not copied to turn one into the other.
    const auto separator = [](char c) { return c == '/' || c == '\\'; };
    if (separator(name.front())) return false;
    if (name.size() >= 2 && is_ascii_letter(name[0]) && name[1] == ':') return false;
    std::string_view rest = name;
    while (!rest.empty()) {
        const auto end = std::find_if(rest.begin(), rest.end(), separator);
        if (std::string_view(rest.begin(), end) == "..") return false;
        if (end == rest.end()) break;
        rest = std::string_view(end + 1, rest.end());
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
