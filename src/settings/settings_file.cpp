// settings.json in the application data folder: read once at start, written whole after every
// change.

#include "platform/sys/file.hpp"
#include "platform/sys/log.hpp"
#include "platform/sys/paths.hpp"
#include "platform/sys/private_folder.hpp"
#include "src/settings/settings.hpp"

#include <system_error>

namespace lumo {
namespace {

constexpr std::string_view log_target = "lumo::settings";

std::filesystem::path settings_path(const std::filesystem::path& folder) { return folder / Settings::file_name; }

// A refused file is the user's only copy of their settings and playlist: move it out of the way
// of the next save instead of letting that save replace it with defaults.
std::optional<std::filesystem::path> keep_aside(const std::filesystem::path& file, const Error& why) {
    auto aside = file;
    aside += ".bad";
    std::error_code ec;
    std::filesystem::rename(file, aside, ec);
    if (ec) {
        log::warn(log_target, "无法读取设置文件，已使用默认设置；无法将其移至 {}: {}: {}", aside.string(), ec.message(),
                  why.message());
        return std::nullopt;
    }
    log::warn(log_target, "无法读取设置文件，已使用默认设置，原文件已保存为 {}: {}", aside.string(), why.message());
    return aside;
}

// One message, the text a command replies: which file and why.
std::unexpected<Error> save_failed(const std::string& why) {
    std::string text = "保存设置失败: " + why;
    log::warn(log_target, "{}", text);
    return lumo::fail(std::move(text));
}

} // namespace

Result<Settings> Settings::read_file(const std::filesystem::path& file) {
    auto text = sys::read_file(file);
    if (!text) return std::unexpected(std::move(text.error()));
    auto settings = deserialize(*text);
    if (!settings) return std::unexpected(std::move(settings.error()).context(file.string()));
    settings->normalise_render_mode();
    return settings;
}

Settings Settings::load_from(const std::filesystem::path& folder, std::optional<std::filesystem::path>* kept_aside) {
    const auto file = settings_path(folder);
    std::error_code ec;
    // No file yet is the first start, not a fault.
    if (!std::filesystem::exists(std::filesystem::symlink_status(file, ec))) return defaults();
    auto settings = read_file(file);
    if (settings) return std::move(*settings);
    auto aside = keep_aside(file, settings.error());
    if (kept_aside) *kept_aside = std::move(aside);
    return defaults();
}

Settings Settings::load(std::optional<std::filesystem::path>* kept_aside) {
    const auto folder = sys::app_data_dir();
    if (!folder) return defaults();
    return load_from(*folder, kept_aside);
}

Result<void> Settings::save_to(const std::filesystem::path& folder) const {
    auto saved = sys::make_private_folder(folder);
    if (saved) saved = sys::replace_file(settings_path(folder), to_pretty());
    if (saved) return {};
    return save_failed(saved.error().message());
}

Result<void> Settings::save() const {
    const auto folder = sys::app_data_dir();
    if (!folder) return save_failed("no application data folder: no home folder was found");
    return save_to(*folder);
}

} // namespace lumo
