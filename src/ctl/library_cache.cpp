#include "src/ctl/library_cache.hpp"

#include "src/ctl/app.hpp"
#include "src/ctl/playlist_save.hpp"
#include "src/lazer/data_dir.hpp"
#include "src/lazer/library_load.hpp"
#include "src/stable/install_dir.hpp"
#include "src/stable/library_load.hpp"

namespace lumo::ctl {
namespace {

Result<Library> read_library(std::string_view source) {
    if (source == "stable") {
        const auto dir = stable::find_install_dir();
        if (!dir) return fail(std::string(no_stable_install_text));
        return stable::load_library(*dir);
    }
    const auto realm = lazer::realm_path();
    if (!realm) return fail(std::string(no_lazer_realm_text));
    return lazer::load_library(*realm);
}

} // namespace

Result<SharedLibrary> load_library(App& app, std::string_view source, bool force) {
    WallState& state = app.state();
    SharedLibrary library;
    {
        std::lock_guard library_lock(state.library_lock);
        if (force || (state.library && state.library->source != source)) state.library.reset();
        if (state.library) return state.library->library;
        auto loaded = read_library(source);
        if (!loaded) return std::unexpected(std::move(loaded.error()));
        library = share(std::move(*loaded));
        state.library = LoadedLibrary{std::string(source), library};
    }
    {
        std::lock_guard playlist_lock(state.playlist_lock);
        state.playlist.sync_with_library(library->sets);
    }
    persist_playlist(app);
    return library;
}

SharedLibrary cached_library(App& app) {
    std::lock_guard library_lock(app.state().library_lock);
    return app.state().library ? app.state().library->library : nullptr;
}

SharedLibrary held_library(App& app, std::string_view source) {
    std::lock_guard library_lock(app.state().library_lock);
    const auto& held = app.state().library;
    return held && held->source == source ? held->library : nullptr;
}

void clear_cover_cache(App& app) {
    std::lock_guard covers_lock(app.state().covers_lock);
    app.state().covers.clear();
}

} // namespace lumo::ctl
