/*
 * Drives one video decode from the beatmap clock and hands its newest due frame to a sink. A start
 * happens in one redraw and frames are taken in later ones. Failures before the first frame lead
 * to a retry from the same position within a limited number of attempts, while a decode that falls
 * behind is started anew at the current time. The fields restart, start_attempts, last_frame_pts
 * and video_done carry this state between calls, and reset clears it after a seek.
 */
#include "sablemere/storyboard/layer_video.hpp"
#include "sablemere/storyboard/say.hpp"

#include "platform/sys/log.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

namespace sablemere::storyboard {

namespace {

// Held by last_frame_pts until a frame has been taken since construction or the last reset.
constexpr double minus_infinity = -std::numeric_limits<double>::infinity();

} // namespace

bool seek_resets_video(double from_ms, double to_ms) {
    // Both limits are exclusive: from 10000, jumps to 9500 and 12000 keep the pipe, while 9499 and
    // 12001 reset it.
    return from_ms - to_ms > 500 || to_ms - from_ms > 2000;
}

LayerVideo::LayerVideo(std::optional<VideoInfo> info, VideoClock& clock) : clock_(&clock) {
    if (info) {
        video = std::move(*info);
    } else {
        restart.kind = VideoRestart::Kind::NoVideo;
    }
}

void LayerVideo::stop_pipe() {
    if (pipe) pipe->stop();
    pipe.reset();
}

void LayerVideo::upload_kept(VideoFrameSink& sink) {
    if (kept_frame) sink.upload_video_frame(video_texture_name, video.width, video.height, *kept_frame);
}

// Frame times are counted from next_pts by the pipe's step. With next_pts 1000, step 40 and t =
// 1090 it takes the frames at 1000, 1040 and 1080, then stops because 1120 is not due. An empty
// channel ends the call without waiting.
LayerVideo::Pumped LayerVideo::pump(double t, std::uint32_t max_frames) {
    Pumped out;
    if (!pipe || t < pipe->next_pts) return out;
    for (;;) {
        auto got = pipe->try_receive();
        if (std::holds_alternative<lumo::sys::ChannelEmpty>(got)) return out;
        if (std::holds_alternative<lumo::sys::ChannelClosed>(got)) {
            out.ended = true;
            return out;
        }
        if (!pipe->first_frame_at) pipe->first_frame_at = clock_->now();
        const double p = pipe->next_pts;
        pipe->next_pts = p + pipe->step;
        last_frame_pts = p;
        // Overwrites the frame before it, so when several are due the older ones are skipped
        // without being uploaded.
        kept_frame = std::move(std::get<VideoFrame>(got));
        ++out.taken;
        if (t < pipe->next_pts || out.taken >= max_frames) return out;
    }
}

bool LayerVideo::ended_early() {
    if (last_frame_pts != minus_infinity) return false;
    // The position is read before stop_pipe destroys the pipe that holds it.
    if (pipe) restart = {VideoRestart::Kind::RestartAt, pipe->next_pts};
    stop_pipe();
    return true;
}

void LayerVideo::step(double t, VideoFrameSink& sink) {
    if (!video_enabled || !has_video() || video_done || video.width == 0) return;

    if (!pipe) {
        // A video starting at 5000 is spawned from t = 4000 on.
        if (static_cast<double>(video.start_ms) > t + video_lead_ms) return;
        if (start_attempts >= video_max_start_attempts) {
            video_done = true;
            return;
        }
        ++start_attempts;
        // A position saved by a failed start wins over t and is used up here, so a later start
        // follows the clock again.
        const double position = restart.kind == VideoRestart::Kind::RestartAt ? restart.at_ms : t;
        restart = {};
        pipe = VideoPipe::spawn(video, position, ffmpeg_path, *clock_);
        if (!pipe) video_done = true;
        return; // the first frame is taken on a later redraw
    }

    const Instant now = clock_->now();
    if (!pipe->first_frame_at) {
        if (now - pipe->spawned_at > video_stall_limit) {
            say(fmt::format("storyboard: 视频管道 {} 未出首帧,按启动失败原位重试\n", video.path.string()));
            // The attempt count is left as it is, so a stall uses up one of the allowed starts.
            const double p = pipe->next_pts;
            stop_pipe();
            restart = {VideoRestart::Kind::RestartAt, p};
            return;
        }
    } else if (t - pipe->next_pts > video_lateness_limit_ms && now - *pipe->first_frame_at > video_lateness_grace) {
        lumo::log::info(video_log_target, "[video-probe] respawn: t={} next_pts={} behind={:.0f}ms", t, pipe->next_pts,
                        t - pipe->next_pts);
        stop_pipe();
        // This pipe did deliver frames, so its restart is not counted as a failure. No position is
        // saved: at t = 10000 with next_pts 8000, the next redraw starts near 10000 and skips the
        // gap.
        start_attempts = 0;
        return;
    }

    const Pumped pumped = pump(t, video_frames_per_redraw);
    if (pumped.ended) {
        // Ending without a frame counts as a failed start; the next step tries again from the same
        // position until the attempts run out.
        if (last_frame_pts == minus_infinity) {
            if (pipe) restart = {VideoRestart::Kind::RestartAt, pipe->next_pts};
            stop_pipe();
        } else {
            video_done = true; // played to its end; the finished pipe stays until a reset
        }
    }
    // One upload per redraw, however many frames were taken.
    if (pumped.taken > 0) upload_kept(sink);
}

void LayerVideo::prewarm(double position_ms, Instant deadline, VideoFrameSink& sink) {
    if (!video_enabled || !has_video() || pipe || video_done || video.width == 0) return;
    if (static_cast<double>(video.start_ms) > position_ms + video_lead_ms) return;

    // Counts towards the same limit as the starts in step, which therefore has one fewer left.
    ++start_attempts;
    pipe = VideoPipe::spawn(video, position_ms, ffmpeg_path, *clock_);
    if (!pipe) {
        video_done = true;
        return;
    }
    for (;;) {
        // Infinity makes the first frame due whatever its time, and the limit of 1 stops the pump
        // from running ahead.
        const Pumped pumped = pump(std::numeric_limits<double>::infinity(), 1);
        if (pumped.ended) {
            if (ended_early()) {
                say(fmt::format("storyboard: 预热管道首帧前结束({}),交还泵重试\n", video.path.string()));
                return;
            }
            video_done = true;
            upload_kept(sink);
            return;
        }
        if (last_frame_pts == minus_infinity && clock_->now() < deadline) {
            clock_->sleep_for(video_prewarm_poll);
            continue;
        }
        break;
    }
    // Past the deadline the pipe is left running for step to poll; with no frame kept, this
    // uploads nothing.
    upload_kept(sink);
}

void LayerVideo::reset() {
    // Without this return, clearing restart below would erase the NoVideo mark.
    if (!has_video()) return;
    stop_pipe();
    video_done = false;
    last_frame_pts = minus_infinity;
    start_attempts = 0;
    kept_frame.reset();
    restart = {};
}

void LayerVideo::reupload(VideoFrameSink& sink) {
    // A finished pipe is still held, so the last frame of a video that is done can be shown again.
    if (!has_video() || !pipe || video.width == 0 || video.height == 0) return;
    upload_kept(sink);
}

bool LayerVideo::take_external_frame(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba,
                                     VideoFrameSink& sink) {
    // A zero size is refused as empty. An accepted frame goes straight to the sink and does not
    // become kept_frame.
    const std::uint64_t bytes = video_frame_bytes(width, height);
    if (!has_video() || bytes == 0 || rgba.size() < bytes) return false;
    sink.upload_video_frame(video_texture_name, width, height, rgba.first(static_cast<std::size_t>(bytes)));
    video.width = std::max(video.width, width);
    video.height = std::max(video.height, height);
    return true;
}

std::string_view LayerVideo::state() const {
    if (!has_video()) return "none";
    // Tested before the pipe, since a video that is done may still hold one.
    if (video_done) return "done";
    if (!pipe) return "waiting";
    return pipe->first_frame_at ? "playing" : "starting";
}

} // namespace sablemere::storyboard
