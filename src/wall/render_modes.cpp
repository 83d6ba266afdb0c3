// Render modes: dropping the drawing state (and its window) while the desktop is covered or
// drawing is off, building it again when it is due, and pausing the playback for a covered
// desktop; the two commands that change the mode and the kind of window.

#include "platform/sys/log.hpp"
#include "src/wall/audio_pipeline.hpp"
#include "src/wall/log_target.hpp"
#include "src/wall/wall_app.hpp"

#include <malloc.h>

namespace lumo::wall {
namespace {

std::uint8_t render_mode_code(const std::string& mode) {
    if (mode == "always") return 0;
    if (mode == "fs_pause") return 2;
    if (mode == "fs_sleep") return 3;
    if (mode == "off") return 4;
    return 1;
}

// Freed pages go back to the system while nothing is drawn.
void trim_memory() { ::malloc_trim(0); }

} // namespace

void WallApp::set_render_active() {
    if (!model) return;
    const bool drop = render_mode == 4 || ((render_mode == 1 || render_mode == 3) && covered);
    if (drop) {
        if (!surface && !window) return;
        storyboard_layer.reset();
        sprite_program.reset();
        // The GPU surface goes before the window it draws on.
        surface.reset();
        atlas.reset();
        scene.reset();
        window.reset();
        attachment.reset();
        frame_count = 0;
        measured_fps = 0;
        log::info(log_target, "[render] 暂停(音乐 + 音效继续)");
        trim_memory();
        return;
    }
    if (surface || !loaded_skin) return;
    auto session = create_window(clock_ms);
    if (!session) {
        log::warn(log_target, "[render] 会话重建失败(渲染保持停用,音频继续): {}", session.error().message());
    } else {
        install_render_state(std::move(*session));
        log::info(log_target, "[render] 会话就绪(播放未中断)");
        if (window) window->request_redraw();
    }
    trim_memory();
}

void WallApp::occlusion_pause() {
    log::info(log_target, "[render] 遮挡暂停播放");
    playing = false;
    if (audio) audio->pause_music(fade ? 500.0 : 10.0);
    for (const auto& loop : active_loops) loop.handle.pause(fade ? 0.5 : 0.0);
}

void WallApp::occlusion_resume() {
    if (render_mode == 1 || render_mode == 3) set_render_active();
    if (user_paused) {
        log::info(log_target, "[render] 遮挡恢复:用户已手动暂停,不续播");
        return;
    }
    log::info(log_target, "[render] 遮挡恢复播放");
    if (!model) return;
    playing = true;
    last_tick.reset();
    resume_sound(fade ? 250.0 : 0.0);
}

void WallApp::set_render_mode(const std::string& mode) {
    const std::uint8_t code = render_mode_code(mode);
    if (code == render_mode) return;
    render_mode = code;
    if (occlusion_paused && code != 2 && code != 3 && !covered) {
        occlusion_paused = false;
        occlusion_resume();
    }
    set_render_active();
}

void WallApp::set_debug_window(bool on) {
    if (preview || on == debug_window) return;
    debug_window = on;
    log::info(log_target, "[window] 调试窗口模式: {},重建窗口", on);
    if (!window) return;
    unload();
    proxy.post(Command(Command::Reload{}));
}

} // namespace lumo::wall
