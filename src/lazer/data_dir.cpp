#include "src/lazer/data_dir.hpp"

#include "platform/sys/paths.hpp"
#include "platform/sys/utf8.hpp"
#include "src/library/unicode_trim.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <system_error>

namespace lumo::lazer {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t max_storage_ini_bytes = 1u << 20;
constexpr std::size_t read_buffer_bytes = 8192;

detail::ManualSlot& process_slot() {
    static detail::ManualSlot slot;
    return slot;
}

// Links are followed; a directory named client.realm does not count.
bool holds_realm(const fs::path& folder) {
    std::error_code ec;
    return fs::is_regular_file(folder / "client.realm", ec);
}

fs::path redirected(const fs::path& folder) {
    if (auto target = read_storage_ini(folder / "storage.ini")) return *target;
    return folder;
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
        const fs::path effective = redirected(chosen);
        if (!holds_realm(effective)) return fail(fmt::format("解析后的目录中没有 client.realm:{}", effective.string()));
        return {};
    });
}

std::optional<fs::path> find_data_dir(const std::optional<fs::path>& manual) {
    fs::path start;
    if (manual) {
        start = *manual;
    } else {
        const auto data_home = sys::user_data_home();
        if (!data_home) return std::nullopt;
        start = *data_home / "osu";
    }
    // Applied once: a storage.ini in the redirected folder is not read.
    const fs::path folder = redirected(start);
    if (!holds_realm(folder)) return std::nullopt;
    return folder;
}

} // namespace detail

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
