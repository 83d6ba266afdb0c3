/*
 * Finds per-user folders from the environment, with a fallback at each step: an absolute XDG
 * variable wins, then HOME, then the passwd entry of the real user id. app_data_dir builds on
 * config_home, and nullopt passes up the chain when no home is found.
 */
#include "platform/sys/paths.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace lumo::sys {
namespace {

std::optional<std::filesystem::path> absolute_env(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    std::filesystem::path path(value);
    if (!path.is_absolute()) return std::nullopt;
    return path;
}

// A session without HOME (a service, a stripped environment) still has a passwd entry.
std::optional<std::filesystem::path> passwd_home() {
    long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system names no limit; 16384 bytes then serve instead.
    std::vector<char> buffer(hint > 0 ? static_cast<std::size_t>(hint) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // getpwuid_r returns 0 with found left null when the user has no entry, so both are checked.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
        found->pw_dir == nullptr || found->pw_dir[0] != '/') {
        return std::nullopt;
    }
    // pw_dir points into buffer, so the path must copy it before the function returns.
    return std::filesystem::path(found->pw_dir);
}

std::optional<std::filesystem::path> home_dir() {
    if (auto home = absolute_env("HOME")) return home;
    return passwd_home();
}

} // namespace

std::optional<std::filesystem::path> config_home() {
    if (auto config = absolute_env("XDG_CONFIG_HOME")) return config;
    const auto home = home_dir();
    if (!home) return std::nullopt;
    return *home / ".config";
}

std::optional<std::filesystem::path> app_data_dir() {
    const auto config = config_home();
    if (!config) return std::nullopt;
    return *config / app_identifier;
}

std::optional<std::filesystem::path> user_data_home() {
    if (auto data = absolute_env("XDG_DATA_HOME")) return data;
    const auto home = home_dir();
    if (!home) return std::nullopt;
    return *home / ".local" / "share";
}

} // namespace lumo::sys
