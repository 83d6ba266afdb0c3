#include "src/stable/install_dir.hpp"

#include "platform/sys/paths.hpp"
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

// A place to look: a Wine prefix, searched for the places the game uses on Windows, or a game
// folder an installer made outside any prefix.
struct Place {
    fs::path path;
    bool is_prefix;
};

// In order: the prefixes Wine itself uses, then each Linux installer's default prefix followed by
// its default game folder. A prefix named twice is searched once, where it first appears.
std::vector<Place> places() {
    std::vector<Place> out;
    const auto add_prefix = [&](const fs::path& prefix) {
        for (const auto& place : out)
            if (place.is_prefix && place.path == prefix) return;
        out.push_back({prefix, true});
    };
    if (auto prefix = absolute_env("WINEPREFIX")) add_prefix(*prefix);
    const auto home = absolute_env("HOME");
    if (home) add_prefix(*home / ".wine");
    // osu-winello keeps its prefix and, unless the user picked another, the game under the data home.
    if (const auto data_home = sys::user_data_home()) {
        add_prefix(*data_home / "wineprefixes/osu-wineprefix");
        out.push_back({*data_home / "osu-wine", false});
    }
    // The older osu-wine script keeps both under ~/.local/share/osu-wine, whatever the data home.
    if (home) {
        const auto base = *home / ".local/share/osu-wine";
        add_prefix(base / "WINE.win32");
        out.push_back({base / "OSU", false});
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
    for (const auto& place : places()) {
        if (!place.is_prefix) {
            out.push_back(place.path);
            continue;
        }
        const fs::path& prefix = place.path;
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
