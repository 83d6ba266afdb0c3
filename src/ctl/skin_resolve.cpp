#include "src/ctl/skin_resolve.hpp"

#include "platform/sys/paths.hpp"
#include "platform/sys/private_folder.hpp"
#include "src/ctl/app.hpp"
#include "src/ctl/library_cache.hpp"
#include "src/lazer/data_dir.hpp"
#include "src/lazer/skin_export.hpp"

#include <algorithm>
#include <system_error>

namespace lumo::ctl {
namespace {

std::optional<std::filesystem::path> export_lazer_skin(App& app, std::string_view id) {
    const auto data_dir = lazer::find_data_dir();
    if (!data_dir) return std::nullopt;
    std::string source;
    {
        std::lock_guard settings_lock(app.state().settings_lock);
        source = app.state().settings.source;
    }
    const auto library = load_library(app, source, false);
    if (!library) return std::nullopt;
    const auto& skins = (*library)->skins;
    const auto skin = std::ranges::find_if(skins, [&](const LazerSkin& s) { return s.id == id; });
    if (skin == skins.end()) return std::nullopt;
    const auto app_data = sys::app_data_dir();
    if (!app_data) return std::nullopt;
    // Beside the settings, and as private as they are.
    const auto cache = *app_data / "skin-cache";
    if (!sys::make_private_folder(*app_data) || !sys::make_private_folder(cache)) return std::nullopt;
    auto exported = lazer::export_skin(*data_dir, *skin, cache);
    if (!exported) return std::nullopt;
    return std::move(*exported);
}

} // namespace

std::optional<std::filesystem::path> resolve_skin(App& app, const std::optional<std::string>& setting) {
    if (!setting) return std::nullopt;
    if (setting->size() > lazer_skin_prefix.size() - 1 && setting->starts_with(lazer_skin_prefix)) {
        return export_lazer_skin(app, std::string_view(*setting).substr(lazer_skin_prefix.size()));
    }
    std::error_code ec;
    if (!std::filesystem::is_directory(*setting, ec)) return std::nullopt;
    return std::filesystem::path(*setting);
}

} // namespace lumo::ctl
