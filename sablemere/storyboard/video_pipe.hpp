#pragma once
// One running decode of the storyboard video: an ffmpeg child writing raw RGBA frames to its
// standard output, a reader thread that cuts that stream into whole frames and hands them over
// through a channel of three, and the timing that gives each frame its time on the beatmap
// clock (the k-th frame of a pipe is shown at next_pts + k · step; the decoder's timestamps are
// never read).
//
// The pipe owns its thread: stop() (and the destructor) closes the channel, so a reader blocked
// handing over a frame returns, kills and reaps ffmpeg, wakes a reader blocked in a read, and
// joins it. No reader outlives its pipe or touches a descriptor after it was closed.

#include "platform/sys/bounded_channel.hpp"
#include "platform/sys/child_process.hpp"
#include "platform/sys/unique_fd.hpp"
#include "sablemere/storyboard/video_clock.hpp"
#include "sablemere/storyboard/video_probe.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace sablemere::storyboard {

inline constexpr std::size_t video_channel_capacity = 3;
// Frame step when the rate is not known.
inline constexpr double unknown_rate_step_ms = 33.0;

using VideoFrame = std::vector<std::uint8_t>;
using VideoChannel = lumo::sys::BoundedChannel<VideoFrame>;

// Bytes of one RGBA frame, in 64 bits: 32 bits wrap for large sizes.
std::uint64_t video_frame_bytes(std::uint32_t width, std::uint32_t height);

// Seconds into the video for a clock position (never negative).
double video_seek_seconds(const VideoInfo& video, double position_ms);

// ffmpeg's arguments after the program: "-ss" only for a seek past 10 ms, the input as "file:"
// + path so that no name is taken for a protocol or an option.
std::vector<std::string> video_pipe_args(const VideoInfo& video, double position_ms);

// The reader thread's body: whole frames of `frame_bytes` from `input` into `channel`, every
// alpha byte set to 255 (the storyboard shows video opaque, and a frame's look must not depend
// on which upload path takes it). Ends at the end of the stream, on a read error, when `wake`
// becomes readable or when the channel is closed; a partial last frame is dropped. Closes the
// channel when it ends.
void video_reader_thread(VideoChannel& channel, lumo::sys::UniqueFd input, int wake, std::uint64_t frame_bytes);

class VideoPipe {
public:
    using Instant = VideoClock::Instant;
    using Received = std::variant<lumo::sys::ChannelEmpty, lumo::sys::ChannelClosed, VideoFrame>;

    // Starts ffmpeg (`ffmpeg`, else "ffmpeg" on PATH) at the clock position. Null when it cannot
    // be started; the reason is on standard error.
    static std::unique_ptr<VideoPipe> spawn(const VideoInfo& video, double position_ms,
                                            const std::optional<std::filesystem::path>& ffmpeg, VideoClock& clock);

    VideoPipe(const VideoPipe&) = delete;
    VideoPipe& operator=(const VideoPipe&) = delete;
    ~VideoPipe();

    // Never waits. Closed once the stream has ended (or the pipe was stopped) and the frames
    // queued before are taken.
    Received try_receive() { return channel_.try_receive(); }
    // Waits at most `timeout` for a frame or the end.
    Received receive_for(std::chrono::milliseconds timeout) { return channel_.receive_for(timeout); }

    // Ends the decode and the reader; the pipe stays valid and only reports Closed afterwards.
    void stop();
    // Kills and reaps ffmpeg; nothing when already done.
    void kill_child();

    Instant spawned_at;
    std::optional<Instant> first_frame_at;
    double next_pts = 0; // ms on the beatmap clock of the next frame to be taken
    double step = 0;     // ms between frames

    [[nodiscard]] const std::vector<std::string>& argv() const { return argv_; }
    // The child's pid while it is ours, -1 after kill_child.
    [[nodiscard]] pid_t pid() const { return child_ ? child_->pid() : -1; }

private:
    VideoPipe() = default;

    std::vector<std::string> argv_;
    std::optional<lumo::sys::ChildProcess> child_;
    VideoChannel channel_{video_channel_capacity};
    lumo::sys::UniqueFd wake_;
    std::thread reader_;
};

} // namespace sablemere::storyboard
