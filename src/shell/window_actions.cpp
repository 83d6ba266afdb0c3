#include "src/shell/window_actions.hpp"

#include "src/ctl/library_cache.hpp"
#include "src/ctl/play_toggle.hpp"
#include "src/ctl/playlist_steps.hpp"
#include "src/ctl/renderer_process.hpp"

#include <malloc.h>

#include <string>

namespace lumo::shell {

CloseChoice close_choice(const std::optional<std::string>& close_action) {
    if (close_action == "exit") return CloseChoice::Quit;
    if (close_action == "tray") return CloseChoice::Tray;
    return CloseChoice::Ask;
}

void show_main_window(host::Core& core) {
    if (core.has_window(main_label)) {
        core.show_window(main_label);
        core.unminimise_window(main_label);
        core.focus_window(main_label);
        return;
    }
    auto spec = core.config().main_window;
    spec.visible = true;
    (void)core.create_window(spec);
}

void on_close_request(ctl::App& app, host::Core& core, host::CloseRequest& request, ctl::QuitSleep sleep) {
    if (request.label != main_label) return;
    request.prevent();
    std::optional<std::string> close_action;
    {
        auto& state = app.state();
        const std::lock_guard lock(state.settings_lock);
        close_action = state.settings.close_action;
    }
    switch (close_choice(close_action)) {
    case CloseChoice::Quit:
        ctl::quit_application(app, std::move(sleep));
        return;
    case CloseChoice::Tray:
        // Without a tray host nothing could bring the window back: it goes to the taskbar.
        if (!app.state().tray_is_shown()) {
            core.minimise_window(main_label);
            return;
        }
        core.destroy_window(main_label);
        ctl::clear_cover_cache(app);
        trim_working_set();
        return;
    case CloseChoice::Ask:
        core.emit("wall://close-ask", "null");
        return;
    }
}

void on_tray_menu_event(ctl::App& app, host::Core& core, std::string_view id, std::FILE* err, ctl::QuitSleep sleep) {
    const auto report = [err](const char* prefix, const Result<void>& done) {
        if (!done) std::fprintf(err, "%s: %s\n", prefix, done.error().message().c_str());
    };
    if (id == "open") {
        show_main_window(core);
    } else if (id == "prev") {
        report("上一首失败", ctl::prev_track(app));
    } else if (id == "toggle") {
        (void)ctl::toggle_play(app);
    } else if (id == "next") {
        report("下一首失败", ctl::next_track(app));
    } else if (id == "restart") {
        report("重启壁纸失败", ctl::restart(app));
    } else if (id == "quit") {
        ctl::quit_application(app, std::move(sleep));
    }
}

void trim_working_set() { (void)::malloc_trim(0); }

} // namespace lumo::shell
