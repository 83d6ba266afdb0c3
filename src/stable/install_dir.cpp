#include "src/stable/install_dir.hpp"

#include "src/library/bounded_file.hpp"
#include "src/stable/manual_dir.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>

namespace lumo::stable {
namespace {

namespace fs = std::filesystem;

// A user's registry is a few MiB at most; a larger file is not read.
constexpr std::uint64_t max_user_reg_bytes = 64ull << 20;

std::optional<fs::path> absolute_env(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value) return std::nullopt;
    fs::path path(value);
    if (!path.is_absolute()) return std::nullopt;
    return path;
}

std::vector<fs::path> wine_prefixes() {
    std::vector<fs::path> out;
    if (auto prefix = absolute_env("WINEPREFIX")) out.push_back(*prefix);
    if (auto home = absolute_env("HOME")) {
        const auto wine = *home / ".wine";
        if (out.empty() || out.front() != wine) out.push_back(wine);
    }
    return out;
}

std::string login_name() {
    if (const char* user = std::getenv("USER"); user && *user) return user;
    if (const auto* entry = getpwuid(getuid()); entry && entry->pw_name) return entry->pw_name;
    return {};
}

std::string_view trim_line_end(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    return line;
}

// The body of a quoted registry text ("...") with \\ and \" unescaped; none when unterminated.
std::optional<std::string> unquote(std::string_view quoted) {
    if (quoted.size() < 2 || quoted.front() != '"') return std::nullopt;
    std::string out;
    for (std::size_t i = 1; i < quoted.size(); ++i) {
        const char c = quoted[i];
        if (c == '"') return out;
        if (c == '\\' && i + 1 < quoted.size()) {
            out += quoted[++i];
            continue;
        }
        out += c;
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> registry_osu_path(std::string_view text) {
    bool in_key = false;
    while (!text.empty()) {
        const auto end = text.find('\n');
        auto line = trim_line_end(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.starts_with('[')) {
            // Wine writes "[Software\\osu!] 1700000000", the key's time after the bracket.
            in_key = line.starts_with("[Software\\\\osu!]");
            continue;
        }
        if (!in_key || !line.starts_with("\"path\"=")) continue;
        return unquote(line.substr(7));
    }
    return std::nullopt;
}

std::optional<fs::path> prefix_path(const fs::path& prefix, std::string_view windows_path) {
    if (windows_path.size() < 2 || !std::isalpha(static_cast<unsigned char>(windows_path[0])) ||
        windows_path[1] != ':')
        return std::nullopt;
    const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(windows_path[0])));
    fs::path out = prefix / "dosdevices" / (std::string(1, letter) + ":");
    std::string_view rest = windows_path.substr(2);
    while (!rest.empty()) {
        const auto sep = rest.find_first_of("\\/");
        const auto piece = rest.substr(0, sep);
        if (!piece.empty()) out /= std::string(piece);
        if (sep == std::string_view::npos) break;
        rest = rest.substr(sep + 1);
    }
    return out;
}

std::vector<fs::path> install_candidates() {
    std::vector<fs::path> out;
    const auto login = login_name();
    for (const auto& prefix : wine_prefixes()) {
        if (auto text = library::read_bounded(prefix / "user.reg", max_user_reg_bytes))
            if (auto value = registry_osu_path(*text))
                if (auto folder = prefix_path(prefix, *value)) out.push_back(*folder);
        if (!login.empty()) out.push_back(prefix / "drive_c/users" / login / "AppData/Local/osu!");
        for (char letter = 'c'; letter <= 'z'; ++letter)
            out.push_back(prefix / "dosdevices" / (std::string(1, letter) + ":") / "osu!");
    }
    return out;
}

std::optional<fs::path> find_install_dir() {
    if (auto manual = manual_dir()) {
        if (holds_osu_db(*manual)) return manual;
        return std::nullopt;
    }
    for (const auto& candidate : install_candidates())
        if (holds_osu_db(candidate)) return candidate;
    return std::nullopt;
}

} // namespace lumo::stable
