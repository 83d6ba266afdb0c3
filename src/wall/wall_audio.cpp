// The renderer's audio output and music: building the pipeline, taking it over when it arrives,
// device batches, restarting the music and the tempo-changed copy.

#include "platform/sys/log.hpp"
#include "platform/sys/private_temp.hpp"
#include "src/wall/audio_pipeline.hpp"
#include "src/wall/clamp_unit.hpp"
#include "src/wall/device_change.hpp"
#include "src/wall/log_target.hpp"
#include "src/wall/tempo_worker.hpp"
#include "src/wall/wall_app.hpp"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <system_error>
#include <thread>
#include <utility>

namespace lumo::wall {

namespace {

std::string device_text(const std::optional<std::string>& device) { return device.value_or("<系统默认>"); }

// How long a load waits for the renderer's first open of its output: a sound server answers in
// tens of milliseconds. One that is not there refuses the first attempt at once, and the load
// goes on without waiting for the other three: the output joins the track if one of them opens it.
constexpr auto first_audio_open_wait = std::chrono::milliseconds(2000);
} // namespace

void WallApp::rebuild_audio() {
    // A second build for the same device while one runs would only race it.
    if (audio_opening && opening_device == audio_device) return;
    audio_opening = true;
    audio_open_started = platform.clock.now();
    ++audio_seq;
    opening_device = audio_device;
    log::info(log_target, "[audio] 重建音频管线(设备:{})…", device_text(audio_device));
    if (platform.audio != nullptr) platform.audio->open(audio_device, audio_seq, proxy);
}

bool WallApp::adopt_audio(AudioOpened opened) {
    if (opened.seq != audio_seq || !audio_opening) {
        log::info(log_target, "[audio] 丢弃过期的音频构建结果(seq {})", opened.seq);
        drop_on_thread(std::move(opened.pipeline));
        return false;
    }
    audio_opening = false;
    reset_freeze_watch();
    if (opened.pipeline) {
        opened.pipeline->master_volume = clamp_unit(master_volume);
        opened.pipeline->music_volume = clamp_unit(music_volume);
        opened.pipeline->hits_volume = clamp_unit(hits_volume);
    }
    log::info(log_target, "[audio] 音频管线就绪({}),换管", opened.pipeline ? "设备已打开" : "无可用设备,静音播放");
    // The old pipeline's music goes with its engine.
    drop_on_thread(std::exchange(audio, std::move(opened.pipeline)));
    return true;
}

void WallApp::await_first_audio_open() {
    // The first open is the one of sequence 1; any later one has an output to keep or a load
    // that went on without one.
    if (audio || !audio_opening || audio_seq != 1 || audio_unwaited_seq == audio_seq || platform.audio == nullptr) return;
    const std::uint64_t seq = audio_seq;
    auto answer = proxy.take_when(
        [seq](const WallUserEvent& event) {
            if (const auto* opened = std::get_if<AudioOpened>(&event)) return opened->seq == seq;
            const auto* refused = std::get_if<AudioOpenRefused>(&event);
            return refused != nullptr && refused->seq == seq;
        },
        std::chrono::steady_clock::now() + first_audio_open_wait);
    audio_unwaited_seq = seq;
    if (!answer || !std::holds_alternative<AudioOpened>(*answer)) {
        log::info(log_target, "[audio] 音频输出仍在打开,先无声加载");
        return;
    }
    (void)adopt_audio(std::move(std::get<AudioOpened>(*answer)));
}

void WallApp::on_audio_opened(AudioOpened opened) {
    if (!adopt_audio(std::move(opened))) return;
    // The music starts again at the clock on the new output.
    if (model && !tempo_pending && music) {
        restart_bgm(clock_ms);
        // Music given up for ended on a dead output (too little of the track was left to rebuild
        // for it then) plays again on the new one: the clock follows it once more.
        if (audio && audio->has_music() && clock_ms < static_cast<double>(duration_ms)) music_ended = false;
        // The time spent switching is not the track's.
        if (playing) {
            last_tick.reset();
        } else if (audio && audio->has_music()) {
            audio->pause_music(0);
        }
    }
}

void WallApp::on_device_change(DeviceChange change) {
    if (device_batch_rebuilds(change.notifications, audio_device, audio != nullptr, audio_opening)) rebuild_audio();
}

void WallApp::restart_bgm(double position_ms) {
    if (tempo_pending || !audio) return;
    const double fade_ms = fade ? 250.0 : 0.0;
    bool played = false;
    if (keep_pitch && std::abs(rate - 1.0f) > 0.001f && tempo_file) {
        played = play_bgm(*audio, *tempo_file, position_ms, 1.0f, rate, fade_ms);
    } else if (music) {
        // Without its tempo-changed copy (still being made) the music plays faster, pitch and all.
        played = play_bgm(*audio, *music, position_ms, rate, 1.0, fade_ms);
    }
    if (!played) log::warn(log_target, "曲终重播失败:无法在 {:.0f}ms 重建 BGM 流", position_ms);
}

void WallApp::start_tempo_render(float speed, double fade_ms) {
    if (!music) return;
    const std::uint64_t n = load_generation->fetch_add(1) + 1;
    auto folder = sys::private_temp_dir();
    if (!folder) {
        log::warn(log_target, "tempo 预处理失败({})", folder.error().message());
        proxy.post(Command{Command::AudioReady{speed, std::nullopt, fade_ms}});
        return;
    }
    TempoJob job{*music, tempo_file_path(*folder, ::getpid(), n), speed, fade_ms, load_generation, n};
    try {
        std::thread([job = std::move(job), proxy = proxy] {
            tempo_worker(job, [&proxy](Command command) { proxy.post(std::move(command)); });
        }).detach();
    } catch (const std::system_error& e) {
        log::warn(log_target, "tempo 预处理失败({})", e.what());
        proxy.post(Command{Command::AudioReady{speed, std::nullopt, fade_ms}});
    }
}

void WallApp::on_audio_ready(const Command::AudioReady& ready) {
    if (ready.path) {
        if (tempo_file && *tempo_file != *ready.path) {
            std::error_code ignored;
            std::filesystem::remove(*tempo_file, ignored);
        }
        tempo_file = ready.path;
        if (audio) {
            play_bgm(*audio, *ready.path, clock_ms, 1.0f, ready.speed, ready.fade_ms);
            // Paused while the copy was made: it waits, paused, at the clock.
            if (tempo_pending && !playing) audio->pause_music(fade ? 40.0 : 0.0);
        }
        if (std::exchange(tempo_pending, false)) last_tick.reset();
        return;
    }
    log::warn(log_target, "tempo 预处理失败,回退变调播放");
    if (audio && music) play_bgm(*audio, *music, clock_ms, ready.speed, 1.0, 0.0);
    tempo_pending = false;
    last_tick.reset();
}

void WallApp::set_speed(float x) {
    user_speed = std::isnan(x) ? 1.0f : std::clamp(x, 0.05f, 16.0f);
    rate = std::clamp(user_speed * mod_rate, 0.05f, 16.0f);
    constexpr double fade_ms = 150.0;
    if (keep_pitch && std::abs(rate - 1.0f) > 0.001f) {
        start_tempo_render(rate, fade_ms);
        return;
    }
    // A copy in use or still being made is given up: it plays the old tempo, and while it was
    // being made no music played at all.
    if (tempo_file || tempo_pending) {
        tempo_pending = false;
        discard_tempo_file();
        if (audio && music) play_bgm(*audio, *music, clock_ms, rate, 1.0, fade_ms);
        return;
    }
    if (audio) audio->set_music_rate(rate);
}

void WallApp::set_music_volume(float v) {
    music_volume = clamp_unit(v);
    if (audio) audio->set_music_volume(music_volume);
}

void WallApp::set_master_volume(float v) {
    master_volume = clamp_unit(v);
    if (audio) audio->set_master_volume(master_volume);
}

void WallApp::set_hits_volume(float v) {
    hits_volume = clamp_unit(v);
    if (audio) audio->hits_volume = hits_volume;
}

void WallApp::set_audio_device(std::optional<std::string> id) {
    audio_device = std::move(id);
    log::info(log_target, "[audio] 切换输出设备:{}", device_text(audio_device));
    rebuild_audio();
}

} // namespace lumo::wall
