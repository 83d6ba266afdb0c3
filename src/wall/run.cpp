#include "src/wall/run.hpp"

#include "platform/audio/device_watcher.hpp"
#include "platform/sys/log.hpp"
#include "platform/sys/private_temp.hpp"
#include "platform/sys/utf8.hpp"
#include "platform/window/event_loop.hpp"
#include "src/loader/extraction_prune.hpp"
#include "src/logging/logger.hpp"
#include "src/wall/device_audio_opener.hpp"
#include "src/wall/log_target.hpp"
#include "src/wall/preview_option.hpp"
#include "src/wall/probe_duration.hpp"
#include "src/wall/session_desktop.hpp"
#include "src/wall/stale_tempo_files.hpp"
#include "src/wall/stdin_reader.hpp"
#include "src/wall/wall_app.hpp"
#include "src/wall/display_connection_lost.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

namespace lumo::wall {
namespace {

std::optional<std::string> audio_device_from_environment() {
    const char* value = std::getenv("LUMO_AUDIO_DEVICE");
    if (value == nullptr || *value == '\0' || !utf8::is_valid(value)) return std::nullopt;
    return std::string(value);
}

} // namespace

int run(std::span<const std::string> args) {
    logging::init();
    const auto preview = preview_option(args);
    if (preview) log::info(log_target, "调试预览模式: {}×{} 可调窗口(不挂桌面层)", preview->first, preview->second);
    log::info(log_target, "壁纸渲染子进程启动 (pid {})", ::getpid());
    // Mesa writes its shader cache on a thread of the lowest priority (SCHED_IDLE). On a machine
    // busy with other work that thread gets no processor time, and a process ends only once each
    // of its threads has run to its end: the renderer then took seconds to end after `exited`.
    // Our few shaders compile in no time that a load shows. A user's own setting is kept.
    ::setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);

    auto loop = window::EventLoop<WallUserEvent>::create();
    if (!loop) {
        std::fprintf(stderr, "创建事件循环失败: %s\n", loop.error().message().c_str());
        return 1;
    }
    auto event_out = std::make_shared<EventOut>(STDOUT_FILENO);
    auto command_queue = std::make_shared<CommandQueue>();
    try {
        std::thread(stdin_reader, STDIN_FILENO, (*loop)->proxy(), command_queue, event_out).detach();
    } catch (const std::system_error&) {
        std::fputs("failed to spawn thread\n", stderr);
        std::abort();
    }

    auto temp_dir = sys::private_temp_dir();
    if (temp_dir) {
        remove_stale_tempo_files(*temp_dir, ::getpid());
        loader::prune_extractions(*temp_dir / "lumo", std::nullopt, std::filesystem::file_time_type::clock::now());
    } else {
        log::warn(log_target, "{}", temp_dir.error().message());
    }

    // The desktop: a Wayland compositor's background layer, else the X display through a
    // connection of its own; without either there is none, and a wallpaper window cannot be made.
    install_x_connection_lost_handler(event_out);
    (*loop)->on_display_lost(display_connection_lost);
    SessionDesktop session = preview ? SessionDesktop{} : open_session_desktop();
    if (session.wayland) (*loop)->use_wayland(session.wayland);

    SteadyClock clock;
    DeviceAudioOpener audio_opener;
    // The device watcher lives as long as the loop; a batch posted after the loop ended is dropped.
    audio::DeviceWatcher device_watcher([proxy = (*loop)->proxy()](std::vector<audio::DeviceEvent> batch) {
        proxy.post(DeviceChange{std::move(batch)});
    });
    int code = 0;
    {
        WallApp app(WallPlatform{**loop, clock, &audio_opener, session.desktop.get()}, WallShared{(*loop)->proxy(), event_out, command_queue},
                    preview, audio_device_from_environment());
        if (temp_dir) app.temp_dir = *temp_dir;
        app.probe_duration = probe_duration;
        app.rebuild_audio();
        auto ended = (*loop)->run([&app](WallLoopEvent event) { app.handle_event(std::move(event)); });
        if (!ended) {
            std::fprintf(stderr, "事件循环失败: %s\n", ended.error().message().c_str());
            code = 1;
        } else {
            // `exited` is written, and every event and log line went out as it was made. Once the
            // tempo copies are gone (also one a worker is still writing), what is left (GPU
            // state, decoders, the sound server's stream, the displays, worker threads) the
            // system releases whole. Taken down piece by piece, it held the exit for over a second
            // on a busy machine: past the controller's wait before it kills the renderer.
            if (temp_dir) remove_stale_tempo_files(*temp_dir, ::getpid());
            std::fflush(nullptr);
            ::_exit(0);
        }
    }
    return code;
}

} // namespace lumo::wall
