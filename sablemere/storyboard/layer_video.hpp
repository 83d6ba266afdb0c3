#pragma once
// The storyboard layer's background video: when to start a decode, which frames are due, when a
// decode has failed, stalled or fallen behind and is started again, and what is handed to the
// GPU side. The layer owns one and calls it from its redraw; all of it runs on the renderer's
// main thread (the pipe's reader thread shares only the frame channel).
//
// Time on the beatmap clock comes in as t (ms); time on the monotonic clock (the 30 s stall,
// the 5 s of frames before lateness counts, the prewarm deadline) from the clock it is given.

#include "sablemere/storyboard/video_clock.hpp"
#include "sablemere/storyboard/video_pipe.hpp"
#include "sablemere/storyboard/video_probe.hpp"

#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace sablemere::storyboard {

// The video frame's name in the sprite renderer's texture table: the leading NUL keeps it apart
// from every name a script can write.
inline const std::string video_texture_name{"\0sb-video", 9};

inline constexpr std::uint32_t video_frames_per_redraw = 4;
inline constexpr double video_lead_ms = 1000;          // a decode starts this long before the video
inline constexpr std::uint32_t video_max_start_attempts = 2;
inline constexpr auto video_stall_limit = std::chrono::seconds(30);
inline constexpr auto video_lateness_grace = std::chrono::seconds(5);
inline constexpr double video_lateness_limit_ms = 1500;
inline constexpr auto video_prewarm_poll = std::chrono::milliseconds(20);

// Whether a jump of the clock needs a fresh decode: back by more than 500 ms, or forward by more
// than 2 s. A smaller jump keeps the pipe, which waits for (or catches up with) the clock.
bool seek_resets_video(double from_ms, double to_ms);

// Where decoded frames go: the sprite renderer's video upload.
class VideoFrameSink {
public:
    virtual ~VideoFrameSink() = default;
    virtual void upload_video_frame(std::string_view name, std::uint32_t width, std::uint32_t height,
                                    std::span<const std::uint8_t> rgba) = 0;
};

struct VideoRestart {
    enum class Kind { Idle, RestartAt, NoVideo };
    Kind kind = Kind::Idle;
    double at_ms = 0; // RestartAt's position
    friend bool operator==(const VideoRestart&, const VideoRestart&) = default;
};

class LayerVideo {
public:
    using Instant = VideoClock::Instant;

    // NoVideo for the layer's whole life when there is no video.
    explicit LayerVideo(std::optional<VideoInfo> info, VideoClock& clock = system_video_clock());
    LayerVideo(LayerVideo&&) noexcept = default;
    LayerVideo& operator=(LayerVideo&&) noexcept = default;

    struct Pumped {
        std::uint32_t taken = 0;
        bool ended = false; // the stream ended (or the pipe was stopped) and every frame was taken
        friend bool operator==(const Pumped&, const Pumped&) = default;
    };
    // Takes the frames due at t, at most max_frames; the newest becomes kept_frame.
    Pumped pump(double t, std::uint32_t max_frames);
    // When no frame was taken since the layer was built or reset: stops the pipe, keeps its
    // position for the next start and says so.
    bool ended_early();

    // One redraw's video work at t; nothing unless enabled, with a video, not done and sized.
    void step(double t, VideoFrameSink& sink);
    // Starts the decode ahead of the first redraw and waits (in 20 ms sleeps, until the
    // deadline) for its first frame, so that it is on screen at once.
    void prewarm(double position_ms, Instant deadline, VideoFrameSink& sink);
    // After a seek: no pipe, nothing kept, a fresh attempt count. The texture keeps the last
    // uploaded frame until a new one comes.
    void reset();
    // After the upscale mode changed: the kept frame again, so the new mode shows at once.
    void reupload(VideoFrameSink& sink);
    // A frame given from outside the decoder; taken only when its bytes hold width · height · 4
    // (a longer buffer gives its first frame).
    // The video's size grows to hold it.
    bool take_external_frame(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba,
                             VideoFrameSink& sink);

    [[nodiscard]] bool has_video() const { return restart.kind != VideoRestart::Kind::NoVideo; }
    // "none", "waiting", "starting", "playing" or "done", for inspection.
    [[nodiscard]] std::string_view state() const;

    VideoRestart restart;
    VideoInfo video;
    std::unique_ptr<VideoPipe> pipe;
    std::optional<VideoFrame> kept_frame;
    double last_frame_pts = -std::numeric_limits<double>::infinity();
    std::uint32_t start_attempts = 0;
    bool video_done = false;
    std::optional<std::filesystem::path> ffmpeg_path; // none: "ffmpeg" on PATH
    bool video_enabled = true;

private:
    void stop_pipe();
    void upload_kept(VideoFrameSink& sink);

    VideoClock* clock_;
};

} // namespace sablemere::storyboard
