// lumo-inspect restore: restores playback as the controller does after start-up, on a private
// copy of the application data folder with the renderer replaced by a recorder. Prints the
// playlist afterwards (`qid`, `set_id`, `sha2`, `current`, in play order), the lines sent, and
// `lazer_set` / `lazer_sha2` afterwards; on failure the error text, exit 1.

#include "tools/lumo-inspect/command.hpp"
#include "tools/lumo-inspect/controller_sandbox.hpp"

#include "src/ctl/playback_restore.hpp"

namespace {

inspect::Json text_or_null(const std::optional<std::string>& text) {
    return text ? inspect::Json(*text) : inspect::Json(nullptr);
}

int run_restore(inspect::Args args) {
    static const inspect::Command self{"restore", "", run_restore};
    if (!args.empty()) return inspect::usage(self);
    std::string error;
    auto sandbox = inspect::ControllerSandbox::open(error);
    if (!sandbox) return inspect::fail(error);
    lumo::ctl::App& app = sandbox->app();
    if (auto restored = lumo::ctl::restore_playback(app); !restored) return inspect::fail(restored.error().root());

    inspect::Json playlist = inspect::Json::array();
    {
        std::lock_guard lock(app.state().playlist_lock);
        const auto current = app.state().playlist.current();
        for (const auto& entry : app.state().playlist.snapshot()) {
            playlist.push_back({{"qid", entry.qid},
                                {"set_id", entry.set_id},
                                {"sha2", text_or_null(entry.sha2)},
                                {"current", current && current->qid == entry.qid}});
        }
    }
    inspect::Json sent = inspect::Json::array();
    for (const auto& line : sandbox->sent()) sent.push_back(line);
    inspect::Json out = inspect::Json::object();
    out["playlist"] = std::move(playlist);
    out["sent"] = std::move(sent);
    {
        std::lock_guard lock(app.state().settings_lock);
        out["lazer_set"] = text_or_null(app.state().settings.lazer_set);
        out["lazer_sha2"] = text_or_null(app.state().settings.lazer_sha2);
    }
    return inspect::print(out);
}

const inspect::Registration restore_registration{"restore", "", run_restore};

} // namespace
