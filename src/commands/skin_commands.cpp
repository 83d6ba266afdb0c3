#include "src/commands/skin_commands.hpp"

#include "src/commands/skin_infos.hpp"
#include "src/ctl/library_cache.hpp"
#include "src/ctl/renderer_process.hpp"
#include "src/ctl/skin_resolve.hpp"
#include "src/lazer/data_dir.hpp"
#include "src/stable/install_dir.hpp"

#include <fmt/format.h>

#include <filesystem>
#include <mutex>
#include <system_error>

namespace lumo::commands {
namespace {

constexpr std::string_view lazer_source = "lazer";
constexpr std::string_view stable_source = "stable";

std::vector<SkinInfo> list_skins(ctl::App& app) {
    std::string source;
    {
        std::lock_guard lock(app.state().settings_lock);
        source = app.state().settings.source;
    }
    std::vector<SkinInfo> list;
    if (source != stable_source) {
        // A library that does not load lists none of its skins; the folders still count.
        if (const auto library = ctl::load_library(app, lazer_source, false)) {
            for (const auto& skin : (*library)->skins) {
                list.push_back({skin.creator.empty() ? skin.name : fmt::format("{} ({})", skin.name, skin.creator),
                                fmt::format("{}{}", ctl::lazer_skin_prefix, skin.id), std::string(lazer_source)});
            }
        }
    }
    if (const auto lazer_dir = lazer::find_data_dir()) scan_skin_folder(*lazer_dir / "skins", lazer_source, list);
    if (const auto stable_dir = stable::find_install_dir()) scan_skin_folder(*stable_dir / "Skins", stable_source, list);
    order_skin_infos(list);
    return list;
}

// The choice checked: an osu!lazer skin must resolve, anything else must be a folder (so an
// .osk archive is refused). Then it is applied.
Result<void> choose_skin(ctl::App& app, const std::optional<std::string>& path) {
    if (path && path->starts_with(ctl::lazer_skin_prefix)) {
        if (!ctl::resolve_skin(app, path)) {
            return fail(fmt::format(fmt::runtime(lazer_skin_unavailable_text), path->substr(ctl::lazer_skin_prefix.size())));
        }
    } else if (path) {
        std::error_code ec;
        if (!std::filesystem::is_directory(*path, ec)) return fail(fmt::format(fmt::runtime(skin_missing_text), *path));
    }
    return apply_skin(app, path);
}

} // namespace

Result<void> apply_skin(ctl::App& app, const std::optional<std::string>& skin) {
    auto& state = app.state();
    bool force_colours = false;
    Result<void> saved;
    {
        std::lock_guard lock(state.settings_lock);
        state.settings.skin = skin;
        saved = state.settings.save();
        force_colours = state.settings.force_skin_colours;
    }
    const auto folder = ctl::resolve_skin(app, skin);
    auto sent = ctl::send(app, Command::SetSkin{folder ? std::optional<std::string>(folder->string()) : std::nullopt,
                                                force_colours});
    if (!saved) return saved;
    return sent;
}

Result<std::string> skin_list(Call& call, const Arguments&) {
    auto listed = call.runtime.run_blocking([&app = call.app] { return skin_infos_json(list_skins(app)); });
    if (!listed) return std::unexpected(std::move(listed.error()));
    return std::move(*listed);
}

Result<std::string> set_skin(Call& call, const Arguments& args) {
    auto chosen = call.runtime.run_blocking([&app = call.app, path = args.optional<std::string>(0)] {
        return choose_skin(app, path);
    });
    if (!chosen) return std::unexpected(std::move(chosen.error()));
    if (!*chosen) return std::unexpected(std::move(chosen->error()));
    return std::string("null");
}

} // namespace lumo::commands
