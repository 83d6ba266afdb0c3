/*
 * Drives the wallpaper from one event loop: window events, user events and the moment before the
 * loop sleeps all enter through handle_event. Commands change the stored options first and then
 * whatever scene or storyboard layer is present, and are mostly followed by a status event. Before
 * each sleep, housekeeping runs about once a second and pace_frames either asks for a redraw or
 * sets the next wake-up. The track's clock moves on through tick(), called by redraw() for a frame
 * and by keep_clock_undrawn() when no frame comes, so playback does not depend on drawing.
 */
#include "src/wall/wall_app.hpp"

#include "platform/sys/log.hpp"
#include "quillon/scene/break_lighten.hpp"
#include "src/logging/logger.hpp"
#include "src/wall/command_batch.hpp"
#include "src/wall/log_target.hpp"
#include "src/wall/monitor_placement.hpp"
#include "src/wall/reload_timer.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace lumo::wall {
namespace {

constexpr auto second = std::chrono::seconds(1);

// Joins several lambdas into one visitor by inheriting their call operators; std::visit then picks
// the handler by the type held, and a plain handler beats a generic one.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

} // namespace

WallApp::WallApp(WallPlatform platform_, WallShared shared, std::optional<std::pair<std::uint32_t, std::uint32_t>> preview_,
                 std::optional<std::string> audio_device_)
    : platform(platform_),
      proxy(std::move(shared.proxy)),
      event_out(std::move(shared.event_out)),
      command_queue(std::move(shared.command_queue)),
      load_generation(std::move(shared.load_generation)),
      preview(preview_),
      audio_device(std::move(audio_device_)) {
    // One reading starts all the timers, so the first housekeeping and the first periodic status
    // fall due a second from here, and the first audio retry after three.
    const Instant now = platform.clock.now();
    audio_open_started = now;
    covered_since = now;
    fps_window_start = now;
    housekeeping_at = now;
    status_at = now;
}

void WallApp::handle_event(WallLoopEvent event) {
    std::visit(Overloaded{
                   [&](const window::WindowEvent& e) { handle_window_event(e); },
                   [&](WallUserEvent& e) { handle_user_event(std::move(e)); },
                   [&](const window::AboutToWait&) { about_to_wait(); },
               },
               event);
}

void WallApp::handle_user_event(WallUserEvent event) {
    if (auto* command = std::get_if<Command>(&event)) {
        handle_command(std::move(*command));
        return;
    }
    if (std::holds_alternative<CommandsPending>(event)) {
        // One wake-up drains the whole queue, so the wake-ups of commands already taken find it
        // empty and return. With three commands queued before the first wake-up is handled, that
        // one takes all three and the other two do nothing.
        auto queued = command_queue->take_all();
        if (queued.empty()) return;
        CommandBatch batch = collapse_loads(std::move(queued));
        if (batch.skipped_loads > 0) log::info(log_target, "[load] 合并连续切歌,跳过中间 {} 首", batch.skipped_loads);
        for (auto& command : batch.commands) handle_command(std::move(command));
        return;
    }
    if (auto* opened = std::get_if<AudioOpened>(&event)) {
        on_audio_opened(std::move(*opened));
        return;
    }
    if (auto* refused = std::get_if<AudioOpenRefused>(&event)) {
        audio_unwaited_seq = refused->seq;
        return;
    }
    if (auto* change = std::get_if<DeviceChange>(&event)) on_device_change(std::move(*change));
}

void WallApp::handle_command(Command command) {
    // Cleared by quit and by a pp result that is stale or has no model; every other command, even
    // one without a handler of its own, ends in write_status().
    bool status_follows = true;
    // A display option goes into the scene at once when there is one; a later scene copies it.
    auto option = [&](bool& field, bool on, auto&& into_scene) {
        field = on;
        if (scene) into_scene(*scene);
    };
    // The generic handler at the end accepts whatever has no handler above it, so a new command
    // type compiles without one and then does nothing but send a status.
    std::visit(Overloaded{
                   [&](const Command::Probe& c) { probe(c.path); },
                   [&](const Command::Load& c) { handle_load(c); },
                   [&](const Command::Unload&) {
                       unload();
                       write_event(*event_out, Event::Unloaded{});
                   },
                   [&](const Command::Pause&) { pause(); },
                   [&](const Command::Resume&) { resume(); },
                   [&](const Command::Seek& c) { seek(c.ms); },
                   [&](const Command::SetSpeed& c) { set_speed(c.x); },
                   [&](const Command::SetFail&) {},
                   [&](const Command::SetLoop& c) { looping = c.on; },
                   [&](const Command::Status&) {},
                   [&](const Command::SetVolume& c) { set_music_volume(c.v); },
                   [&](const Command::SetAudioDevice& c) { set_audio_device(c.id); },
                   [&](const Command::SetMaster& c) { set_master_volume(c.v); },
                   [&](const Command::SetOffset& c) { set_offset(c.ms); },
                   [&](const Command::SetHitsVolume& c) { set_hits_volume(c.v); },
                   [&](const Command::SetBeatmapHitsounds& c) {
                       beatmap_hitsounds = c.on;
                       swap_hitsounds();
                       if (playing) resync = true;
                   },
                   [&](const Command::SetHud& c) { option(hud, c.on, [&](auto& s) { s.hud_enabled = c.on; }); },
                   [&](const Command::SetPp& c) {
                       option(pp, c.on, [&](auto& s) { s.pp_enabled = c.on; });
                       if (c.on) start_pp_backfill();
                   },
                   [&](const Command::SetHitAnimations& c) {
                       option(hit_animations, c.on, [&](auto& s) { s.hit_animations = c.on; });
                   },
                   [&](const Command::SetBreakLighten& c) {
                       option(break_lighten, c.on, [&](auto& s) { s.break_lighten = c.on; });
                   },
                   [&](const Command::SetCursor& c) { option(cursor, c.on, [&](auto& s) { s.cursor_enabled = c.on; }); },
                   [&](const Command::SetCursorSize& c) {
                       // NaN keeps the old size, since clamp would let it through; 5 becomes 2 and
                       // 0 becomes 0.1.
                       if (!std::isnan(c.x)) cursor_size = std::clamp(c.x, 0.1f, 2.0f);
                       if (scene) scene->set_cursor_size(cursor_size);
                   },
                   [&](const Command::SetSnakingIn& c) { option(snaking_in, c.on, [&](auto& s) { s.snaking_in = c.on; }); },
                   [&](const Command::SetSnakingOut& c) {
                       option(snaking_out, c.on, [&](auto& s) { s.snaking_out = c.on; });
                   },
                   [&](const Command::SetCursorTrail& c) {
                       option(cursor_trail, c.on, [&](auto& s) { s.cursor_trail = c.on; });
                   },
                   [&](const Command::SetCursorRipples& c) {
                       option(cursor_ripples, c.on, [&](auto& s) { s.cursor_ripples = c.on; });
                   },
                   [&](const Command::SetSkin& c) { set_skin(c.skin, c.force_colours); },
                   [&](const Command::SetFade& c) { fade = c.on; },
                   [&](const Command::SetGameplayHidden& c) {
                       option(gameplay_hidden, c.on, [&](auto& s) { s.gameplay_hidden = c.on; });
                   },
                   [&](const Command::SetBgOpacity& c) {
                       // NaN counts as 0 here, and 1.7 becomes 1. The value is kept even with
                       // nothing loaded, as draw_frame() derives the layer's dim from it for each
                       // frame.
                       bg_opacity = std::isnan(c.v) ? 0.0f : std::clamp(c.v, 0.0f, 1.0f);
                       if (storyboard_layer) storyboard_layer->dim = bg_opacity;
                       if (scene && scene->background_loaded) scene->set_bg_opacity(bg_opacity);
                   },
                   [&](const Command::SetHidden& c) {
                       // Hidden from the mods outlasts the option: turning the option off while
                       // mods_hidden is set leaves hidden true.
                       hidden = c.on || mods_hidden;
                       if (scene) scene->set_hidden(hidden);
                   },
                   [&](const Command::SetVideo& c) {
                       video_on = c.on;
                       if (storyboard_layer) storyboard_layer->video().video_enabled = c.on;
                   },
                   [&](const Command::SetUpscale& c) { set_upscale(c.mode, c.quality); },
                   [&](const Command::SetFps& c) {
                       fps_cap = c.fps;
                       // Forgetting the last redraw lets pace_frames() ask for one at once under
                       // the new cap.
                       last_redraw.reset();
                   },
                   [&](const Command::SetLog& c) { logging::set_enabled(c.on); },
                   [&](const Command::SetFfmpegBins& c) {
                       // A path the command leaves out clears the earlier one rather than keeping
                       // it.
                       ffmpeg_path = c.ffmpeg ? std::optional<std::filesystem::path>(*c.ffmpeg) : std::nullopt;
                       ffprobe_path = c.ffprobe ? std::optional<std::filesystem::path>(*c.ffprobe) : std::nullopt;
                       ffmpeg_bins_set = true;
                   },
                   [&](const Command::Reload&) { reload(); },
                   [&](const Command::AudioReady& c) { on_audio_ready(c); },
                   [&](const Command::SetRenderMode& c) { set_render_mode(c.mode); },
                   [&](const Command::SetDebugWindow& c) { set_debug_window(c.on); },
                   [&](Command::PpReady& c) {
                       // A result for another load is dropped without a word.
                       status_follows = c.load_seq == load_seq && c.model != nullptr;
                       // The status decision above has to come before this move, which may take
                       // the model out of the command.
                       if (c.load_seq == load_seq) on_pp_ready(std::move(c));
                   },
                   [&](const Command::Quit&) {
                       quit();
                       status_follows = false;
                   },
                   [&](const auto&) {},
               },
               command.value);
    if (status_follows) write_status();
}

void WallApp::set_skin(const std::optional<std::string>& skin, bool force_colours) {
    // No request counts as another skin: a swap then at least loads and shows it.
    const bool same_skin = last_load && last_load->skin == skin;
    if (same_skin) {
        set_skin_colours(force_colours);
        return;
    }
    swap_skin(skin, force_colours);
    if (playing) resync = true;
}

void WallApp::set_upscale(const std::string& mode, const std::string& quality) {
    upscale_quality = quality;
    const std::string text = quillon::join_upscale_text(mode, quality);
    upscale_mode = quillon::UpscaleMode::parse(text);
    // reload() starts from last_load, so the new mode is written there as well; otherwise a reload
    // would bring the old one back.
    if (last_load) {
        last_load->upscale = text;
        last_load->upscale_quality = quality;
    }
    if (storyboard_layer) storyboard_layer->set_upscale(upscale_mode, target_size.first, target_size.second);
    swap_upscaler(upscale_mode);
    if (playing) resync = true;
}

void WallApp::write_status() {
    // Without a model there is no track to report, so commands sent before a load get no status
    // event.
    if (!model) return;
    write_event(*event_out, Event::Status{static_cast<float>(clock_ms), duration_ms, playing, rate, user_speed, looping, measured_fps});
}

void WallApp::probe(const std::string& path) {
    // Without the private folder an archive has nowhere to go: its opening fails on the empty path.
    auto source = loader::open_source(source_cache, path, temp_dir.value_or(std::filesystem::path()));
    if (!source) {
        write_event(*event_out, Event::Error{source.error().message()});
        return;
    }
    write_event(*event_out, Event::DiffList{path, source->osu_names});
}

void WallApp::handle_load(const Command::Load& command) {
    // The upscale settings and the placement are stored before load() runs, so that it finds the
    // new values in the members.
    upscale_quality = command.upscale_quality;
    upscale_mode = quillon::UpscaleMode::parse(command.upscale);
    placement = monitor_placement(command.monitor);
    load(LoadRequest::from(command));
}

void WallApp::reload() {
    if (!last_load) return;
    // A copy, so the start set below does not alter last_load. With a duration of 180000, a clock
    // at 42000 restarts there, while a clock at 180000 keeps the request's own start; a duration
    // of 0 counts as not ended.
    LoadRequest request = *last_load;
    // At the end the stored start stays: reloading there would only end again at once.
    if (!(duration_ms > 0 && clock_ms >= duration_ms)) request.start = static_cast<float>(clock_ms);
    // Read before the load, which sets the track playing and could change the flag.
    const bool paused = user_paused;
    load(std::move(request));
    // The load starts the track playing; one the user had paused is paused again at once, music
    // and loops with it, and its clock stays.
    if (paused) pause();
}

void WallApp::discard_tempo_file() {
    // The count goes up before the file is removed: a tempo job that compares itself with this
    // counter is stale from here on and clears away its own output. The exchange below empties
    // tempo_file, so a second call removes nothing twice.
    load_generation->fetch_add(1);
    if (auto file = std::exchange(tempo_file, std::nullopt)) {
        std::error_code ignored;
        std::filesystem::remove(*file, ignored);
    }
}

void WallApp::quit() {
    tempo_pending = false;
    discard_tempo_file();
    // The exit event is written while the loop still runs, after the tempo file has been dealt
    // with.
    write_event(*event_out, Event::Exited{});
    platform.loop.exit();
}

void WallApp::handle_window_event(const window::WindowEvent& event) {
    using Kind = window::WindowEvent::Kind;
    switch (event.kind) {
    case Kind::Resized:
        // A reported size of 0 by 0 is held at 1 by 1, so the surface is not resized to nothing.
        window_width = std::max<std::uint32_t>(event.width, 1);
        window_height = std::max<std::uint32_t>(event.height, 1);
        if (surface) surface->resize(window_width, window_height);
        return;
    case Kind::CloseRequested:
        // The wallpaper window has no one to close it; only the preview and debug windows end the process.
        if (!preview && !debug_window) return;
        quit();
        return;
    case Kind::Destroyed:
        // A window the renderer released itself (dropped, or replaced since) is not the one held.
        if (preview || debug_window || !window || event.window != window->id()) return;
        // The track is unloaded before the detach is announced, and the timer that leads to the
        // reload starts last.
        unload();
        log::warn(log_target, "壁纸窗口被外部销毁,{} 后重挂桌面", 3);
        write_event(*event_out, Event::Detached{});
        if (auto started = start_reload_timer(proxy, platform.start_thread); !started) {
            // Without the timer nothing brings the window back; the track plays on undrawn.
            const auto text = fmt::format("重挂桌面的计时线程无法启动: {}", started.error().message());
            log::error(log_target, "{}", text);
            write_event(*event_out, Event::Error{text});
        }
        return;
    case Kind::RedrawRequested:
        redraw();
        return;
    }
}

// Relies on the check in redraw(): model, surface, scene, atlas and skin are used here without
// another test.
void WallApp::draw_frame() {
    const double t = clock_ms;
    auto snapshot = model->snapshot_at(t);
    batch.clear();
    // Without a snapshot the batch stays empty, but the frame is still presented, with the
    // storyboard if there is one. With one, its time is set to the clock's, so that the scene
    // draws for this moment.
    if (snapshot) {
        snapshot->time = t;
        scene->draw(*model, quillon::scene::FrameInputs{*atlas, *loaded_skin}, *snapshot, batch);
    }
    batch.end_segment();
    if (storyboard_layer) {
        // The dim is worked out anew for every frame, since the break lighten curve can move it
        // away from bg_opacity; the clamp keeps the result between 0 and 1.
        storyboard_layer->dim =
            std::clamp(quillon::scene::background_brightness(bg_opacity, scene->break_lighten, *model, t), 0.0f, 1.0f);
        // Exactly half health still passes: 0.5 gives true, 0.49 false.
        storyboard_layer->passing = model->health.health_at(t) >= 0.5;
        storyboard_layer->draw(static_cast<float>(clock_ms), surface->renderer(), *atlas);
    }
    surface->present(batch, {0.0, 0.0, 0.0, 1.0});
    mark_load_step("first frame");
}

void WallApp::redraw() {
    // The clock moves first, so that the frame shows the present position.
    tick();
    if (surface && model && scene && atlas && loaded_skin) draw_frame();
    // Counted even when a missing part kept draw_frame() from running, so the figure is the rate
    // of redraws.
    ++frame_count;
    const Instant now = platform.clock.now();
    last_frame_at = now;
    // The window closes on the first redraw at least a second after it opened, and the count
    // becomes the rate as it stands: with redraws 16 ms apart it closes after 1008 ms and reports
    // 63.
    if (now - fps_window_start >= second) {
        measured_fps = frame_count;
        frame_count = 0;
        fps_window_start = now;
    }
    // keep_clock_undrawn() uses the same status_at, so the two paths share one periodic status and
    // do not send one each.
    if (now - status_at >= second) {
        status_at = now;
        write_status();
    }
}

void WallApp::about_to_wait() {
    const Instant now = platform.clock.now();
    if (now - housekeeping_at >= second) housekeeping(now);
    // The clock is read again because housekeeping may have taken noticeable time, for instance in
    // rebuilding the audio.
    pace_frames(platform.clock.now());
}

void WallApp::housekeeping(Instant now) {
    housekeeping_at = now;
    // An opening that has run for five seconds is given up. As five is also past the three-second
    // wait below, the same pass goes straight on to rebuild_audio() when there is still no audio.
    if (audio_opening && now - audio_open_started >= std::chrono::seconds(5)) {
        log::warn(log_target, "[audio] 音频构建超时,允许重试");
        audio_opening = false;
    }
    if (!audio && !audio_opening && now - audio_open_started >= std::chrono::seconds(3)) rebuild_audio();
    desktop_upkeep();
    sample_desktop_cover(now);
}

void WallApp::sample_desktop_cover(Instant now) {
    if (render_mode < 1 || render_mode > 3 || !model) return;
    // Mode 1 stops drawing under a covered desktop, mode 2 pauses the track, and mode 3 does both.
    const bool sleeps_when_covered = render_mode == 1 || render_mode == 3;
    // Drawing dropped for a covered desktop still counts as wallpaper mode: the sampling must go
    // on to see the desktop come free again, and on while that change settles (covered is
    // already false then), and after a rebuild that failed, to try again.
    const bool dropped_for_cover = sleeps_when_covered && !preview && !debug_window && !window && desktop_handle;
    if (!attachment && !dropped_for_cover) return;
    // With no desktop handle or no desktop service the sample is false, so the desktop counts as
    // free.
    const bool sample = desktop_handle && platform.desktop != nullptr && platform.desktop->desktop_covered(*desktop_handle);
    if (sample != covered) {
        log::info(log_target, "[render] 桌面遮挡: {} → {}", covered, sample);
        covered = sample;
        covered_since = now;
    }
    // A change has to hold before it takes effect, and a flip back restarts the wait. If cover is
    // first seen at 10.0 s, that sample returns below with 0 ms elapsed; one at 11.0 s that still
    // sees it acts. Becoming free needs only half a second.
    const auto settle = covered ? std::chrono::milliseconds(1000) : std::chrono::milliseconds(500);
    if (now - covered_since < settle) return;
    if (render_mode == 2 || render_mode == 3) {
        // The flag makes the pause and the resume run once per settled change, and lets a resume
        // follow only a pause made here.
        if (covered && !occlusion_paused) {
            occlusion_paused = true;
            occlusion_pause();
        } else if (!covered && occlusion_paused) {
            occlusion_paused = false;
            occlusion_resume();
        }
    }
    // Called on every settled sample and not just on a change, which is what gives a failed
    // rebuild its next try.
    if (sleeps_when_covered) set_render_active();
}

// Stands in for redraw() when no frame comes: it moves the clock, keeps the periodic status going
// and sets the next wake-up, 15 ms away while playing.
void WallApp::keep_clock_undrawn(Instant now) {
    tick();
    if (now - status_at >= second) {
        status_at = now;
        write_status();
    }
    if (playing) {
        platform.loop.wait_until(now + std::chrono::milliseconds(15));
    } else {
        // A paused clock changes nothing between two ticks: wake for the next second's work only.
        platform.loop.wait_until(std::min(housekeeping_at, status_at) + second);
    }
}

void WallApp::pace_frames(Instant now) {
    // Tested before the window, because a track whose drawing was dropped may have no window and
    // still has to play on.
    if (model && !surface) {
        keep_clock_undrawn(now);
        return;
    }
    if (!window) return;
    // A Wayland compositor sends no frame callbacks to a surface it does not show (under a
    // fullscreen window, on an output that sleeps): the redraw asked below waits for one, the
    // window layer wakes the loop meanwhile, and from 100 ms without a frame on the track goes on
    // as while drawing is off.
    if (model && last_frame_at && now - *last_frame_at >= std::chrono::milliseconds(100)) keep_clock_undrawn(now);
    // Zero means no cap: each pass asks for a redraw. It also has to be handled before the
    // division below.
    if (fps_cap == 0) {
        window->request_redraw();
        return;
    }
    // A cap of 50 gives 20 ms, a cap of 60 about 16.67 ms, cut to the clock's own tick.
    const auto interval = std::chrono::duration_cast<window::Clock::duration>(
        std::chrono::duration<double>(1.0 / static_cast<double>(fps_cap)));
    if (!last_redraw || now >= *last_redraw + interval) {
        // The next interval counts from now, not from when this redraw was due, so lost time is
        // not made up in a burst: at 20 ms, a redraw asked for at 27 ms puts the next at 47 ms,
        // not 40.
        last_redraw = now;
        window->request_redraw();
    } else {
        // Too early for the next frame: the loop is asked to wake when it falls due.
        platform.loop.wait_until(*last_redraw + interval);
    }
}

} // namespace lumo::wall
