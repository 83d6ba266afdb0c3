// The playback clock: it runs on the monotonic clock scaled by the rate, follows the music,
// watches for music that stopped moving, starts the sounds that became due and ends or
// rewinds the track. Also the commands that move or hold it.

#include "platform/sys/log.hpp"
#include "quillon/scene/results_schedule.hpp"
#include "src/wall/audio_pipeline.hpp"
#include "src/wall/log_target.hpp"
#include "src/wall/playback_rules.hpp"
#include "src/wall/track_duration.hpp"
#include "src/wall/wall_app.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace lumo::wall {
namespace {

constexpr double sound_transition_s = 0.010;
// Music whose position has not moved for this long counts as frozen.
constexpr auto freeze_after = std::chrono::seconds(2);
// A frozen music this close to the end is taken as finished rather than rebuilt.
constexpr double freeze_rebuild_margin_ms = 15000.0;

double fade_seconds(bool fade, double ms) { return fade ? ms / 1000.0 : 0.0; }

// How far the music may stand from the held clock at a resume before it is moved back to it:
// more than the clock's own distance to the music while it plays, less than a 500 ms fade.
constexpr double resume_drift_ms = 50.0;

} // namespace

std::optional<double> WallApp::music_position_ms() const {
    if (!audio) return std::nullopt;
    if (platform.recorder != nullptr) return platform.recorder->music_ms();
    return audio->music_position_ms();
}

void WallApp::record(const SoundStart& start) const {
    if (platform.recorder != nullptr) platform.recorder->sound_started(start);
}

double WallApp::effect_gain() const {
    if (!audio) return 0.0;
    return static_cast<double>(audio->hits_volume) * static_cast<double>(audio->master_volume);
}

void WallApp::reset_freeze_watch() {
    freeze_music_ms = -std::numeric_limits<double>::infinity();
    freeze_moved_at.reset();
}

void WallApp::stop_loops() {
    for (const auto& loop : active_loops) loop.handle.stop(sound_transition_s);
    active_loops.clear();
}

void WallApp::stop_storyboard_sounds() {
    for (const auto& sound : storyboard_sound_handles) sound.stop(sound_transition_s);
    storyboard_sound_handles.clear();
}

void WallApp::jump_clock(double position_ms) {
    clock_ms = raw_clock_ms = position_ms;
    last_tick.reset();
    pending_target_ms = position_ms;
    end_reported = music_ended = freeze_rebuild_tried = false;
    reset_freeze_watch();
    const double t = static_cast<double>(audio_offset_ms) + position_ms;
    hitsound_cursor = hitsounds_through(hitsound_events, t);
    storyboard_sound_cursor = storyboard_sounds_through(storyboard_sounds, t);
    stop_storyboard_sounds();
    stop_loops();
}

void WallApp::tick() {
    if (tempo_pending) return;
    const auto music_ms = music_position_ms();
    const Instant now = platform.clock.now();
    const auto previous = std::exchange(last_tick, now);

    if (!playing) {
        raw_clock_ms = clock_ms;
        reset_freeze_watch();
    } else {
        if (previous) {
            const double elapsed = std::max(0.0, std::chrono::duration<double, std::milli>(now - *previous).count());
            raw_clock_ms += static_cast<double>(rate) * elapsed;
            if (elapsed > clock_stall_ms) resync = true;
        }
        follow_music(music_ms, now);
    }
    play_due_sounds();
    if (playing) end_of_track(music_ms.has_value() && !music_ended);
}

void WallApp::follow_music(std::optional<double> music_ms, Instant now) {
    if (music_ms && !music_ended) {
        const double q = *music_ms;
        const double d = q - raw_clock_ms;
        if (std::abs(d) <= clock_snap_ms) {
            raw_clock_ms += std::clamp(d, -clock_slew_ms, clock_slew_ms);
            pending_target_ms.reset();
        } else if (!pending_target_ms) {
            raw_clock_ms = q;
            resync = true;
        } else if (std::abs(q - *pending_target_ms) <= clock_snap_ms) {
            raw_clock_ms = q;
            pending_target_ms.reset();
            resync = true;
        }
        // Otherwise the music still reports where it was before the jump.
    }
    clock_ms = raw_clock_ms;
    if (music_ended) return;

    if (!music_ms) {
        reset_freeze_watch();
        return;
    }
    if (std::abs(freeze_music_ms - *music_ms) > 0.5) {
        // Only a real move proves the music alive: the first position seen after a reset (the
        // rebuilt pipeline's restart) is no move, or a dead output would be rebuilt forever.
        if (std::isfinite(freeze_music_ms)) freeze_rebuild_tried = false;
        freeze_music_ms = *music_ms;
        freeze_moved_at = now;
        return;
    }
    if (!freeze_moved_at) {
        freeze_moved_at = now;
        return;
    }
    if (now - *freeze_moved_at < freeze_after || audio_opening) return;
    const double end = model ? static_cast<double>(play_end_ms(*model)) : std::numeric_limits<float>::max();
    if (*music_ms + freeze_rebuild_margin_ms < static_cast<double>(duration_ms) &&
        clock_ms + freeze_rebuild_margin_ms < end && !freeze_rebuild_tried) {
        freeze_rebuild_tried = true;
        log::warn(log_target, "[audio] BGM 位置冻结超过 2s(设备热拔/流管理线程死亡),重建音频管线");
        rebuild_audio();
        return;
    }
    log::info(log_target, "[audio] BGM 不再前进,按音频结束处理");
    music_ended = true;
    reset_freeze_watch();
}

void WallApp::play_due_sounds() {
    const double t = static_cast<double>(audio_offset_ms) + clock_ms;
    if (std::exchange(resync, false)) {
        // What a jump passed over is skipped, not played late in a burst.
        hitsound_cursor = hitsounds_through(hitsound_events, t);
        storyboard_sound_cursor = storyboard_sounds_through(storyboard_sounds, t);
        stop_loops();
    }
    if (!audio) {
        hitsound_cursor = std::max(hitsound_cursor, hitsounds_through(hitsound_events, t));
        storyboard_sound_cursor = std::max(storyboard_sound_cursor, storyboard_sounds_through(storyboard_sounds, t));
        std::erase_if(storyboard_sound_handles, [](const auto& h) { return h.stopped(); });
        if (!looping_sounds.empty()) stop_loops();
        return;
    }
    const double g = effect_gain();
    for (; hitsound_cursor < hitsound_events.size() && hitsound_events[hitsound_cursor].time <= t; ++hitsound_cursor) {
        if (g <= 0) continue;
        const auto& event = hitsound_events[hitsound_cursor];
        const auto sample = sample_sounds.find(sample_key_of(event));
        if (sample == sample_sounds.end()) continue;
        audio::PlaySettings settings;
        settings.gain_db = gain_db(one_shot_gain(event.volume, g));
        settings.pan = pan_of_x(event.x);
        // A refused sound (the engine is full) is skipped.
        if (audio->engine().play(sample->second, settings)) {
            record(SoundStart{SoundKind::OneShot, hitsound_cursor, t, settings.gain_db, settings.pan, settings.rate});
        }
    }

    std::erase_if(storyboard_sound_handles, [](const auto& h) { return h.stopped(); });
    for (; storyboard_sound_cursor < storyboard_sounds.size() &&
           static_cast<double>(storyboard_sounds[storyboard_sound_cursor].start_ms) <= t;
         ++storyboard_sound_cursor) {
        const auto& sound = storyboard_sounds[storyboard_sound_cursor];
        const double v = storyboard_gain(sound.volume, g);
        if (v <= 0 || !sound.sound) continue;
        audio::PlaySettings settings;
        settings.gain_db = gain_db(v);
        if (auto handle = audio->engine().play(sound.sound, settings)) {
            storyboard_sound_handles.push_back(std::move(*handle));
            record(SoundStart{SoundKind::Storyboard, storyboard_sound_cursor, t, settings.gain_db, 0.0, 1.0});
        }
    }

    if (!looping_sounds.empty()) update_loops(t, g);
}

void WallApp::update_loops(double t, double g) {
    if (g <= 0 || !model) {
        stop_loops();
        return;
    }
    // Wanted spans, found once: at most one per looping sound.
    std::vector<std::optional<std::size_t>> wanted(looping_sounds.size());
    for (std::size_t i = 0; i < looping_sounds.size(); ++i) wanted[i] = wanted_span(looping_sounds[i], t);

    std::vector<bool> playing_now(looping_sounds.size(), false);
    for (std::size_t n = active_loops.size(); n-- > 0;) {
        auto& loop = active_loops[n];
        if (loop.loop < wanted.size() && wanted[loop.loop] == loop.span) {
            const auto params = quillon::hitsound::loop_params(looping_sounds[loop.loop], loop.span, t, true, *model);
            const double db = gain_db(params.volume * g);
            const double pan = pan_of_x(params.x);
            loop.handle.set_rate(params.rate, sound_transition_s);
            loop.handle.set_gain(db, sound_transition_s);
            loop.handle.set_pan(pan, sound_transition_s);
            if (platform.recorder != nullptr) platform.recorder->loop_changed({loop.loop, loop.span, t, db, pan, params.rate});
            playing_now[loop.loop] = true;
            continue;
        }
        loop.handle.stop(sound_transition_s);
        // Removal from the last to the first, each by moving the last entry into the freed place.
        active_loops[n] = std::move(active_loops.back());
        active_loops.pop_back();
    }

    for (std::size_t i = 0; i < looping_sounds.size(); ++i) {
        if (!wanted[i] || playing_now[i]) continue;
        const auto& sound = looping_sounds[i];
        const auto params = quillon::hitsound::loop_params(sound, *wanted[i], t, true, *model);
        const auto sample = sample_sounds.find(sample_key_of(sound));
        if (sample == sample_sounds.end()) continue;
        audio::PlaySettings settings;
        settings.gain_db = gain_db(params.volume * g);
        settings.rate = params.rate;
        settings.pan = pan_of_x(params.x);
        settings.loop = true;
        if (auto handle = audio->engine().play(sample->second, settings)) {
            active_loops.push_back(ActiveLoop{i, *wanted[i], std::move(*handle)});
            record(SoundStart{SoundKind::Loop, i, t, settings.gain_db, settings.pan, settings.rate});
        }
    }
}

void WallApp::end_of_track(bool music_moving) {
    const double end = model ? static_cast<double>(play_end_ms(*model)) : std::numeric_limits<float>::max();
    if (music_moving || clock_ms < end) return;
    if (!looping) {
        playing = false;
        if (!end_reported) {
            end_reported = true;
            log::info(log_target, "[play] 曲终,请求下一首");
            write_event(*event_out, Event::Ended{});
        }
        return;
    }
    clock_ms = raw_clock_ms = 0.0;
    last_tick.reset();
    pending_target_ms = 0.0;
    end_reported = music_ended = freeze_rebuild_tried = false;
    reset_freeze_watch();
    if (window && scene && model) {
        // A new run of the play: every object's animation starts afresh, the background as drawn.
        auto fresh = new_scene(target_size.first, target_size.second);
        fresh.background_loaded = scene->background_loaded;
        fresh.background_opacity = scene->background_opacity;
        fresh.storyboard_present = scene->storyboard_present;
        fresh.storyboard_owns_background = scene->storyboard_owns_background;
        fresh.storyboard_overlay = scene->storyboard_overlay;
        fresh.builtin_skin = scene->builtin_skin;
        scene = std::move(fresh);
    }
    hitsound_cursor = 0;
    stop_storyboard_sounds();
    storyboard_sound_cursor = 0;
    stop_loops();
    if (storyboard_layer) storyboard_layer->reset_video();
    if (!audio) return;
    const double fade_ms = fade ? 250.0 : 0.0;
    if (tempo_file) {
        play_bgm(*audio, *tempo_file, 0.0, 1.0f, rate, fade_ms);
    } else if (music) {
        play_bgm(*audio, *music, 0.0, rate, 1.0, fade_ms);
    }
}

quillon::scene::Scene WallApp::new_scene(std::uint32_t width, std::uint32_t height) const {
    quillon::scene::Scene built(*model, width, height);
    built.hud_enabled = hud;
    built.pp_enabled = pp;
    built.hit_animations = hit_animations;
    built.break_lighten = break_lighten;
    built.set_cursor_size(cursor_size);
    built.cursor_enabled = cursor;
    built.snaking_in = snaking_in;
    built.snaking_out = snaking_out;
    built.cursor_trail = cursor_trail;
    built.cursor_ripples = cursor_ripples;
    built.gameplay_hidden = gameplay_hidden;
    built.set_hidden(hidden);
    // The hit-error meter and the aim graph are for looking at a play, not for a wallpaper.
    built.hud.switches.hit_error_meter = false;
    built.hud.switches.aim_graph = false;
    if (const auto results = quillon::scene::results_schedule(*model)) {
        built.arm_results(results->at, results->fade_out_frames, results->fade_in_frames);
    }
    return built;
}

void WallApp::pause() {
    playing = false;
    user_paused = true;
    const double fade_ms = fade ? 500.0 : 0.0;
    if (audio) audio->pause_music(fade_ms);
    for (const auto& loop : active_loops) loop.handle.pause(fade_seconds(fade, 500.0));
}

void WallApp::resume() {
    user_paused = false;
    if (!model) return;
    playing = true;
    last_tick.reset();
    resume_sound(fade ? 250.0 : 0.0);
}

void WallApp::resume_sound(double fade_ms) {
    // The music played on through the pause's fade-out while the clock held: it goes on from the
    // clock, so that the stretch the fade passed over is heard again with its hitsounds, each
    // once and on time. Until the music reports that place, its old one is not followed.
    if (const auto music_ms = music_position_ms(); audio && music_ms && std::abs(*music_ms - clock_ms) > resume_drift_ms) {
        audio->seek_music(clock_ms);
        pending_target_ms = clock_ms;
    }
    if (audio) audio->resume_music(fade_ms);
    for (const auto& loop : active_loops) loop.handle.resume(fade_ms / 1000.0);
}

void WallApp::seek(float ms) {
    const double wanted = std::isnan(ms) ? 0.0 : static_cast<double>(ms);
    const double target_ms = std::min(std::max(wanted, 0.0), std::max(static_cast<double>(duration_ms) - 500.0, 0.0));
    const double jump = target_ms - clock_ms;
    if (seek_resets_video(jump) && storyboard_layer) storyboard_layer->reset_video();
    const bool had_ended = music_ended;
    jump_clock(target_ms);
    if (!audio) return;
    const bool music_gone = !audio->has_music() || audio->music()->stopped();
    if (had_ended || music_gone) {
        restart_bgm(target_ms);
        if (!(playing && !user_paused)) audio->pause_music(0.0);
        return;
    }
    audio->seek_music(target_ms);
}

void WallApp::set_offset(float ms) {
    audio_offset_ms = std::isnan(ms) ? 0.0f : ms;
    hitsound_cursor = hitsounds_through(hitsound_events, static_cast<double>(audio_offset_ms) + clock_ms);
}

} // namespace lumo::wall
