#include "src/lazer/data_dir.hpp"

#include "platform/sys/paths.hpp"
#include "platform/sys/utf8.hpp"
#include "src/library/unicode_trim.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

namespace lumo::lazer {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t max_storage_ini_bytes = 1u << 20;
constexpr std::size_t read_buffer_bytes = 8192;
// osu!lazer's application id on Flathub.
constexpr const char* flatpak_app_id = "sh.ppy.osu";

detail::ManualSlot& process_slot() {
    static detail::ManualSlot slot;
    return slot;
}

// Links are followed; a directory named client.realm does not count.
bool holds_realm(const fs::path& folder) {
    std::error_code ec;
    return fs::is_regular_file(folder / "client.realm", ec);
}

// The folder after its storage.ini redirect, applied once: a storage.ini in the redirected folder
// is not read. A relative FullPath names no folder of ours (it would resolve against our own
// working directory), so the folder then has no usable data.
std::optional<fs::path> redirected(const fs::path& folder) {
    auto target = read_storage_ini(folder / "storage.ini");
    if (!target) return folder;
    if (!target->is_absolute()) return std::nullopt;
    return target;
}

// The effective folder of one starting place; none when it holds no client.realm.
std::optional<fs::path> data_dir_from(const fs::path& start) {
    auto folder = redirected(start);
    if (!folder || !holds_realm(*folder)) return std::nullopt;
    return folder;
}

std::optional<fs::path> absolute_home() {
    const char* value = std::getenv("HOME");
    if (!value || !*value) return std::nullopt;
    fs::path home(value);
    if (!home.is_absolute()) return std::nullopt;
    return home;
}

struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

} // namespace

std::optional<std::string> storage_ini_value(std::string_view line) {
    if (!line.starts_with("FullPath")) return std::nullopt;
    if (!utf8::is_valid(line)) return std::nullopt;
    auto rest = line.substr(8);
    const auto first = rest.find('=');
    if (first == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(first + 1);
    rest = rest.substr(0, rest.find('='));
    const auto value = library::trim_unicode_space(rest);
    if (value.empty()) return std::nullopt;
    return std::string(value);
}

std::optional<fs::path> read_storage_ini(const fs::path& file) {
    const Fd in{::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};  // a FIFO must not block the open
    if (in.fd < 0) return std::nullopt;
    struct stat info {};
    if (::fstat(in.fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    if (static_cast<std::uint64_t>(info.st_size) > max_storage_ini_bytes) return std::nullopt;

    // The read stops at the size taken at open, so a file that grows cannot keep us reading.
    std::uint64_t left = static_cast<std::uint64_t>(info.st_size);
    std::string line;
    char buffer[read_buffer_bytes];
    const auto finish_line = [&]() -> std::optional<std::string> {
        std::string_view text = line;
        if (text.ends_with('\r')) text.remove_suffix(1);
        auto value = storage_ini_value(text);
        line.clear();
        return value;
    };
    while (left > 0) {
        const ssize_t n = ::read(in.fd, buffer, std::min<std::uint64_t>(sizeof buffer, left));
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;  // a read error ends the search: no redirect
        }
        if (n == 0) break;
        left -= static_cast<std::uint64_t>(n);
        std::string_view chunk(buffer, static_cast<std::size_t>(n));
        while (!chunk.empty()) {
            const auto end = chunk.find('\n');
            if (end == std::string_view::npos) {
                line.append(chunk);
                break;
            }
            line.append(chunk.substr(0, end));
            chunk.remove_prefix(end + 1);
            if (auto value = finish_line()) return fs::path(*value);
        }
    }
    if (!line.empty()) {
        if (auto value = finish_line()) return fs::path(*value);
    }
    return std::nullopt;
}

namespace detail {

std::optional<fs::path> manual_dir(ManualSlot& slot) { return library::read_manual_folder(slot); }

Result<void> set_manual_dir(ManualSlot& slot, const std::optional<fs::path>& folder) {
    return library::set_manual_folder(slot, folder, [](const fs::path& chosen) -> Result<void> {
        if (data_dir_from(chosen)) return {};
        const auto target = read_storage_ini(chosen / "storage.ini");
        const fs::path effective = target ? *target : chosen;
        return fail(fmt::format("解析后的目录中没有 client.realm:{}", effective.string()));
    });
}

std::optional<fs::path> find_data_dir(const std::optional<fs::path>& manual) {
    // A manual folder is the only place looked at while it is set.
    if (manual) return data_dir_from(*manual);
    for (const auto& start : data_dir_candidates())
        if (auto folder = data_dir_from(start)) return folder;
    return std::nullopt;
}

} // namespace detail

std::vector<fs::path> data_dir_candidates() {
    std::vector<fs::path> out;
    if (const auto data_home = sys::user_data_home()) out.push_back(*data_home / "osu");
    // Flatpak gives the app its own data home, ~/.var/app/<app id>/data, whatever the host's is.
    if (const auto home = absolute_home()) out.push_back(*home / ".var/app" / flatpak_app_id / "data/osu");
    return out;
}

std::optional<fs::path> manual_dir() { return detail::manual_dir(process_slot()); }

Result<void> set_manual_dir(const std::optional<fs::path>& folder) {
    return detail::set_manual_dir(process_slot(), folder);
}

std::optional<fs::path> find_data_dir() { return detail::find_data_dir(manual_dir()); }

std::optional<fs::path> realm_path() {
    auto folder = find_data_dir();
    if (!folder) return std::nullopt;
    return *folder / "client.realm";
}

} // namespace lumo::lazer
