/*
 * Runs ffmpeg as a child and cuts its raw output into whole RGBA frames for a consumer. spawn
 * starts the child, then the wake descriptor, then the reader thread, and sets the timing fields
 * last. The reader owns the stdout pipe and feeds the bounded channel. stop undoes all this, and
 * because failed spawns reach it through the destructor, it has to cope with a pipe that is only
 * partly built.
 */
#include "sablemere/storyboard/video_pipe.hpp"

#include "platform/sys/log.hpp"

#include <fmt/format.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <utility>

namespace sablemere::storyboard {

namespace {

void start_failed(const VideoInfo& video, std::string_view reason) {
    std::fputs(fmt::format("storyboard: 视频解码管道启动失败({}): {}\n", video.path.string(), reason).c_str(), stderr);
}

// Waits until the input has bytes (or its end) or the wake descriptor fires; false for the wake
// or a poll failure.
bool wait_readable(int input, int wake) {
    // A negative wake leaves only the input in the poll set. revents is not narrowed to POLLIN, so
    // a hang-up on the input also counts as readable, and the read that follows then meets the end
    // of the stream.
    pollfd fds[2] = {{.fd = input, .events = POLLIN, .revents = 0}, {.fd = wake, .events = POLLIN, .revents = 0}};
    for (;;) {
        const int n = ::poll(fds, wake >= 0 ? 2 : 1, -1);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        // Tested before the input, so a stop wins even while ffmpeg still has bytes waiting.
        if (wake >= 0 && fds[1].revents != 0) return false;
        return true;
    }
}

} // namespace

std::uint64_t video_frame_bytes(std::uint32_t width, std::uint32_t height) {
    // Widening the first factor makes the whole product 64-bit: 65536 x 65536 x 4 would come out
    // as 0 in 32 bits.
    return static_cast<std::uint64_t>(width) * height * 4;
}

double video_seek_seconds(const VideoInfo& video, double position_ms) {
    // With start_ms 2000, position 12500 seeks to 10.5 s, and position 500 is clamped to 0, the
    // first frame.
    return std::max(position_ms - static_cast<double>(video.start_ms), 0.0) / 1000.0;
}

std::vector<std::string> video_pipe_args(const VideoInfo& video, double position_ms) {
    const double seek = video_seek_seconds(video, position_ms);
    std::vector<std::string> args{"-v", "error", "-nostdin"};
    // Ahead of "-i" the option seeks in the input; after it, ffmpeg would decode and discard
    // everything before the point.
    if (seek > 0.01) {
        args.emplace_back("-ss");
        args.push_back(fmt::format("{:.3f}", seek));
    }
    args.emplace_back("-i");
    args.push_back("file:" + video.path.string());
    // Raw video carries no frame headers, so the reader can find frame borders only by counting
    // bytes. The size in VideoInfo must match what ffmpeg writes.
    for (const char* a : {"-f", "rawvideo", "-pix_fmt", "rgba", "-"}) args.emplace_back(a);
    return args;
}

void video_reader_thread(VideoChannel& channel, lumo::sys::UniqueFd input, int wake, std::uint64_t frame_bytes) {
    // A frame of zero bytes would count as full without a read, and the loop would send empty
    // frames until the channel closed.
    if (frame_bytes == 0) {
        channel.close();
        return;
    }
    for (;;) {
        VideoFrame frame(static_cast<std::size_t>(frame_bytes));
        std::size_t filled = 0;
        while (filled < frame.size()) {
            if (!wait_readable(input.get(), wake)) {
                channel.close();
                return;
            }
            // A pipe read may return fewer bytes than asked for, so filled carries over until the
            // frame is whole.
            const ssize_t n = ::read(input.get(), frame.data() + filled, frame.size() - filled);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                // End of stream or a failed read: a partial frame is dropped.
                channel.close();
                return;
            }
            filled += static_cast<std::size_t>(n);
        }
        for (std::size_t i = 3; i < frame.size(); i += 4) frame[i] = 255;
        // A full channel blocks the reader here, which in turn stalls ffmpeg on its full pipe, so
        // decoding cannot run far ahead of the consumer.
        if (!channel.send(std::move(frame))) return;
    }
}

std::unique_ptr<VideoPipe> VideoPipe::spawn(const VideoInfo& video, double position_ms,
                                            const std::optional<std::filesystem::path>& ffmpeg, VideoClock& clock) {
    const std::uint64_t frame_bytes = video_frame_bytes(video.width, video.height);
    if (frame_bytes > max_video_frame_bytes) {
        start_failed(video, fmt::format("帧尺寸过大 {}x{}", video.width, video.height));
        return nullptr;
    }

    // The constructor is private, so std::make_unique cannot be used.
    std::unique_ptr<VideoPipe> pipe(new VideoPipe());
    pipe->argv_.push_back(ffmpeg ? ffmpeg->string() : std::string("ffmpeg"));
    const auto args = video_pipe_args(video, position_ms);
    pipe->argv_.insert(pipe->argv_.end(), args.begin(), args.end());

    auto child = lumo::sys::ChildProcess::spawn(lumo::sys::SpawnRequest{.argv = pipe->argv_,
                                                                       .stdin_stream = lumo::sys::ChildStream::Null,
                                                                       .stdout_stream = lumo::sys::ChildStream::Pipe,
                                                                       .stderr_stream = lumo::sys::ChildStream::Null});
    if (!child) {
        start_failed(video, child.error().root());
        return nullptr;
    }
    pipe->child_.emplace(std::move(*child));

    pipe->wake_.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!pipe->wake_) {
        start_failed(video, std::strerror(errno));
        return nullptr; // the destructor kills the child
    }
    try {
        // The thread keeps a reference to channel_ and the bare number of wake_, so both must stay
        // in place until stop has joined it.
        pipe->reader_ = std::thread(video_reader_thread, std::ref(pipe->channel_),
                                    std::move(pipe->child_->stdout_pipe()), pipe->wake_.get(), frame_bytes);
    } catch (const std::system_error& e) {
        start_failed(video, e.what());
        return nullptr;
    }

    const double seek = video_seek_seconds(video, position_ms);
    pipe->step = video.fps > 0 ? 1000.0 / video.fps : unknown_rate_step_ms;
    // With start_ms 2000, position 12500 gives 12500 and position 500 gives 2000: a pipe started
    // early waits for the video's own start time.
    pipe->next_pts = seek * 1000.0 + static_cast<double>(video.start_ms);
    lumo::log::info(video_log_target, "[video-probe] spawn: -ss {:.3f}s next_pts={:.0f}ms step={:.1f}ms", seek,
                    pipe->next_pts, pipe->step);
    pipe->spawned_at = clock.now();
    return pipe;
}

VideoPipe::~VideoPipe() { stop(); }

void VideoPipe::stop() {
    channel_.close();
    kill_child();
    if (wake_) {
        // An eventfd takes an 8-byte integer. The reader never drains it, so the descriptor stays
        // readable and the wake is seen even if the reader polls later.
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(wake_.get(), &one, sizeof one);
    }
    if (reader_.joinable()) reader_.join();
    // Released only after the join, since a closed number could be reused while the reader still
    // polls it.
    wake_.reset();
}

void VideoPipe::kill_child() {
    if (!child_) return;
    child_->kill();
    child_.reset();
}

} // namespace sablemere::storyboard
