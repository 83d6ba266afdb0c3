#include "src/autostart/autostart.hpp"

#include "platform/sys/file.hpp"
#include "platform/sys/paths.hpp"
#include "platform/sys/utf8.hpp"
#include "src/autostart/desktop_entry.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace lumo::autostart {
namespace {

constexpr std::string_view entry_name = "lumo.desktop";

} // namespace

std::optional<std::filesystem::path> entry_path() {
    const auto config = sys::config_home();
    if (!config) return std::nullopt;
    return *config / "autostart" / entry_name;
}

Result<void> enable_for(const std::filesystem::path& program) {
    const auto path = entry_path();
    if (!path) return fail(std::strerror(ENOENT));
    // An entry must be UTF-8: a path that is not cannot be written so that it names the program.
    if (!utf8::is_valid(program.native())) return fail(std::strerror(EILSEQ));
    std::error_code ec;
    std::filesystem::create_directories(path->parent_path(), ec);
    if (ec) return fail(ec.message());
    auto written = sys::replace_file(*path, entry_text(program.native()));
    if (!written) return fail(written.error().root());
    return {};
}

Result<void> enable() {
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return fail(ec.message());
    return enable_for(self);
}

void disable() {
    const auto path = entry_path();
    if (!path) return;
    // unlink, not remove: a folder that happens to have the entry's name is not ours to delete.
    (void)::unlink(path->c_str());
}

bool is_enabled() {
    const auto path = entry_path();
    if (!path) return false;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(*path, ec)) return false;
    const auto text = sys::read_file(*path);
    if (!text) return false;
    return read_entry(*text).switched_on;
}

} // namespace lumo::autostart
