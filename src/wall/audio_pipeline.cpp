/*
 * Holds one engine and at most one music handle, and turns the renderer's beatmap milliseconds,
 * linear volumes and speed into the engine's seconds, decibels and rate. open_output makes the
 * pipeline, play_bgm puts music on it, and the other methods act on that handle or do nothing
 * without it. Volumes and time scale live in the pipeline rather than in the handle, so they
 * outlast a change of music.
 */
#include "src/wall/audio_pipeline.hpp"

#include "platform/audio/device_engine.hpp"
#include "platform/audio/gain.hpp"
#include "platform/sys/log.hpp"
#include "src/wall/clamp_unit.hpp"

#include <algorithm>
#include <cmath>
#include <system_error>
#include <thread>

namespace lumo::wall {

namespace {
constexpr std::string_view audio_log_target = "lumo::audio";

// NaN is caught first because std::clamp would hand it through; other rates are held to 0.05 to
// 16.
double playback_rate(float rate) { return std::isnan(rate) ? 1.0 : std::clamp(static_cast<double>(rate), 0.05, 16.0); }
// Zero, negative and NaN fades fail the comparison and get the 10 ms transition.
double transition_of(double fade_ms) { return fade_ms > 0 ? fade_ms / 1000.0 : music_transition_s; }
} // namespace

double gain_db(double volume) { return audio::volume_to_db(volume); }

double AudioPipeline::music_gain_db() const {
    // The product is taken while still linear: at the default volumes 0.6 × 0.6 = 0.36, about -8.9
    // dB.
    return gain_db(static_cast<double>(music_volume) * static_cast<double>(master_volume));
}

void AudioPipeline::stop_music() {
    if (!music_) return;
    music_->stop(music_transition_s);
    music_.reset();
}

void AudioPipeline::pause_music(double fade_ms) {
    if (music_) music_->pause(transition_of(fade_ms));
}

void AudioPipeline::resume_music(double fade_ms) {
    if (music_) music_->resume(transition_of(fade_ms));
}

void AudioPipeline::seek_music(double position_ms) {
    if (!music_) return;
    const double ms = std::max(0.0, std::isnan(position_ms) ? 0.0 : position_ms);
    // With a time scale of 1.5, beatmap position 3000 ms is 2.0 s into the file; music_position_ms
    // does the reverse.
    music_->seek(ms / 1000.0 / music_time_scale);
}

void AudioPipeline::set_music_rate(float rate) {
    if (music_) music_->set_rate(playback_rate(rate), music_transition_s);
}

void AudioPipeline::set_music_volume(float v) {
    // Stored even without music, since play_bgm takes its starting gain from the stored volumes.
    music_volume = clamp_unit(v);
    if (music_) music_->set_gain(music_gain_db(), music_transition_s);
}

std::optional<double> AudioPipeline::music_position_ms() const {
    if (!music_ || music_->stopped()) return std::nullopt;
    return 1000.0 * music_->position() * music_time_scale;
}

void AudioPipeline::set_master_volume(float v) {
    master_volume = clamp_unit(v);
    if (music_) music_->set_gain(music_gain_db(), music_transition_s);
}

std::optional<AudioPipeline> open_output(const audio::OutputDevice& device) {
    auto engine = audio::open_device_engine(device);
    if (!engine) {
        log::warn(audio_log_target, "无可用音频设备,静音播放: {}", engine.error().message());
        return std::nullopt;
    }
    log::info(audio_log_target, "音频输出已打开 ({})", (*engine)->name());
    return AudioPipeline(std::move(*engine));
}

bool play_bgm(AudioPipeline& pipeline, const std::filesystem::path& path, double start_ms, float rate, double time_scale,
              double fade_ms) {
    // The old music goes before the new file is opened, so a false return leaves the pipeline
    // without music.
    if (pipeline.music_) {
        pipeline.music_->stop(fade_ms > 0 ? 0.120 : music_transition_s);
        pipeline.music_.reset();
    }
    // Set before the start position is worked out, which divides by it; the floor of 1e-6 rules
    // out a division by zero.
    pipeline.music_time_scale = std::isnan(time_scale) ? 1.0 : std::max(time_scale, 1e-6);
    auto sound = audio::StreamingSound::open(path);
    if (!sound) {
        log::warn(audio_log_target, "BGM 解码失败(格式不受支持?) {}: {}", path.string(), sound.error().message());
        return false;
    }
    audio::PlaySettings settings;
    // A start within the first quarter second starts at the very beginning.
    settings.start_seconds = start_ms > 250.0 ? start_ms / 1000.0 / pipeline.music_time_scale : 0.0;
    if (fade_ms > 0) settings.fade_in_seconds = fade_ms / 1000.0;
    settings.gain_db = pipeline.music_gain_db();
    settings.rate = playback_rate(rate);
    settings.pan = 0.0;
    auto handle = pipeline.engine().play(std::move(*sound), settings);
    if (!handle) {
        log::warn(audio_log_target, "BGM 流式起播失败: {}", handle.error().message());
        return false;
    }
    pipeline.music_ = std::move(*handle);
    return true;
}

void drop_on_thread(std::unique_ptr<AudioPipeline> pipeline) {
    if (!pipeline) return;
    try {
        // The closure owns the pipeline and the thread is detached, so the caller neither waits
        // for the close nor learns when it ends.
        std::thread([p = std::move(pipeline)]() mutable { p.reset(); }).detach();
    } catch (const std::system_error&) {
        // No thread to be had: better a short wait here than a leaked device stream.
        pipeline.reset();
    }
}

} // namespace lumo::wall
