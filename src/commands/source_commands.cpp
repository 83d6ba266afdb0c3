#include "src/commands/source_commands.hpp"

#include "src/commands/library_status.hpp"
#include "src/ctl/library_cache.hpp"
#include "src/lazer/data_dir.hpp"
#include "src/lazer/set_cover.hpp"
#include "src/protocol/json_writer.hpp"
#include "src/stable/install_dir.hpp"
#include "src/stable/manual_dir.hpp"
#include "src/stable/set_cover.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <mutex>
#include <optional>

namespace lumo::commands {
namespace {

std::string json_string(std::string_view text) {
    std::string out;
    protocol::JsonWriter(out).string(text);
    return out;
}

std::string source_in_force(ctl::App& app) {
    std::lock_guard lock(app.state().settings_lock);
    return app.state().settings.source;
}

// Reads the library of the source in force again after a change of source or folder, so that the
// page's next refresh finds it cached. Whatever goes wrong is for that refresh to report.
void reload_and_announce(Call& call, const std::string& source) {
    (void)call.runtime.run_blocking([&app = call.app, source] { (void)ctl::load_library(app, source, false); });
    call.app.host().emit("wall://source", json_string(source));
}

std::optional<std::string> compute_cover(ctl::App& app, const std::string& set_id) {
    auto library = ctl::load_library(app, source_in_force(app), false);
    if (!library) return std::nullopt;
    const auto& sets = (*library)->sets;
    const auto set = std::find_if(sets.begin(), sets.end(), [&](const LibrarySet& s) { return s.id == set_id; });
    if (set == sets.end()) return std::nullopt;
    if (set->root) return stable::set_cover(*set);
    const auto data_dir = lazer::find_data_dir();
    if (!data_dir) return std::nullopt;
    return lazer::set_cover(*data_dir, *set);
}

std::string cover_json(const std::optional<std::string>& cover) { return cover ? json_string(*cover) : std::string("null"); }

} // namespace

std::string unknown_source_text(std::string_view source) { return fmt::format("未知曲库源：{}", source); }

std::string unknown_dir_kind_text(std::string_view kind) { return fmt::format("未知数据目录类型：{}", kind); }

Result<std::string> source_set(Call& call, const Arguments& args) {
    const auto& source = args.get<std::string>(0);
    if (source == "stable") {
        if (!stable::find_install_dir()) return fail(std::string(ctl::no_stable_install_text));
    } else if (source != "lazer") {
        return fail(unknown_source_text(source));
    }
    auto& state = call.app.state();
    {
        std::lock_guard lock(state.library_lock);
        state.library.reset();
    }
    ctl::clear_cover_cache(call.app);
    Result<void> saved;
    {
        std::lock_guard lock(state.settings_lock);
        state.settings.source = source;
        state.settings.lazer_set.reset();
        state.settings.lazer_sha2.reset();
        saved = state.settings.save();
    }
    reload_and_announce(call, source);
    if (!saved) return std::unexpected(std::move(saved.error()));
    return std::string("null");
}

Result<std::string> library_refresh(Call& call, const Arguments& args) {
    const bool refresh = args.optional<bool>(0).value_or(false);
    const auto given = args.optional<std::string>(1);
    const std::string source = given ? *given : source_in_force(call.app);
    auto loaded = call.runtime.run_blocking([&app = call.app, &source, refresh] { return ctl::load_library(app, source, refresh); });
    if (!loaded) return std::unexpected(std::move(loaded.error()));
    if (!*loaded) return std::unexpected(std::move(loaded->error()));

    LibraryStatus status;
    status.source = source;
    const auto stable_dir = stable::find_install_dir();
    const auto realm = lazer::realm_path();
    status.realm_path = source == "stable" ? (stable_dir ? std::optional(*stable_dir / "osu!.db") : std::nullopt) : realm;
    status.lazer_available = realm.has_value();
    status.stable_available = stable_dir.has_value();
    status.library = std::move(**loaded);
    return library_status_json(status);
}

Result<std::string> set_data_dir(Call& call, const Arguments& args) {
    const auto& kind = args.get<std::string>(0);
    const auto path = args.optional<std::string>(1);
    if (kind != "lazer" && kind != "stable") return fail(unknown_dir_kind_text(kind));
    const auto folder = path ? std::optional<std::filesystem::path>(*path) : std::nullopt;
    auto set = kind == "lazer" ? lazer::set_manual_dir(folder) : stable::set_manual_dir(folder);
    if (!set) return std::unexpected(std::move(set.error()));

    auto& state = call.app.state();
    Result<void> saved;
    {
        // The one place two locks are held: settings, then library, then covers.
        std::lock_guard settings_lock(state.settings_lock);
        (kind == "lazer" ? state.settings.lazer_dir : state.settings.stable_dir) = path;
        saved = state.settings.save();
        {
            std::lock_guard library_lock(state.library_lock);
            state.library.reset();
        }
        std::lock_guard covers_lock(state.covers_lock);
        state.covers.clear();
    }
    reload_and_announce(call, source_in_force(call.app));
    if (!saved) return std::unexpected(std::move(saved.error()));
    return std::string("null");
}

Result<std::string> pick_data_dir(Call& call, const Arguments&) {
    // Both kinds get the same dialog; set_data_dir checks the folder.
    auto chosen = call.runtime.run_blocking([&host = call.app.host()] { return host.pick_folder_dialog(); });
    if (!chosen) return std::unexpected(std::move(chosen.error()));
    if (!*chosen) return std::string("null");
    std::string out;
    protocol::JsonWriter(out).path(**chosen);
    return out;
}

Result<std::string> set_cover(Call& call, const Arguments& args) {
    const auto& set_id = args.get<std::string>(0);
    auto& state = call.app.state();
    {
        std::lock_guard lock(state.covers_lock);
        if (const auto hit = state.covers.find(set_id); hit != state.covers.end()) return cover_json(hit->second);
    }
    auto computed = call.runtime.run_blocking([&app = call.app, &set_id] { return compute_cover(app, set_id); });
    // A read that ended abnormally counts as no cover, and is cached as such.
    std::optional<std::string> cover = computed ? std::move(*computed) : std::nullopt;
    {
        std::lock_guard lock(state.covers_lock);
        if (state.covers.size() >= cover_cache_limit) state.covers.clear();
        state.covers.insert_or_assign(set_id, cover);
    }
    return cover_json(cover);
}

} // namespace lumo::commands
