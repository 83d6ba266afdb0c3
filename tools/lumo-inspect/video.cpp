// lumo-inspect video FILE [--frames N] [--at MS] [--start MS] [--ffmpeg PROG] [--ffprobe PROG]:
// the video probed as a storyboard load probes it, then one decode from the clock position MS
// (default 0) of a video that starts at START ms (default 0): the arguments it ran with, and
// up to N frames (default 10) with their presentation times, sizes and CRC-32s.

#include "platform/sys/num.hpp"
#include "sablemere/storyboard/video_pipe.hpp"
#include "sablemere/storyboard/video_probe.hpp"
#include "tools/lumo-inspect/command.hpp"

#include <array>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <optional>

namespace {

namespace fs = std::filesystem;
using inspect::Json;
using inspect::number;
using namespace std::chrono_literals;

int run_video(inspect::Args args);

const inspect::Registration video_registration(
    "video", "FILE [--frames N] [--at MS] [--start MS] [--ffmpeg PROG] [--ffprobe PROG]", run_video);

std::uint32_t crc32(std::span<const std::uint8_t> bytes) {
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (const std::uint8_t b : bytes) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

int video_usage() {
    for (const auto& c : inspect::commands())
        if (c.name == "video") return inspect::usage(c);
    return 2;
}

int run_video(inspect::Args args) {
    std::optional<fs::path> file, ffmpeg;
    fs::path ffprobe = "ffprobe";
    std::uint32_t frames = 10;
    double at = 0, start = 0;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const bool has_value = i + 1 < args.size();
        if (args[i] == "--frames" && has_value) {
            const auto n = lumo::parse_f64(args[++i]);
            if (!n || *n < 0 || *n > 1e6 || *n != std::floor(*n)) return inspect::fail("--frames: a whole number from 0");
            frames = static_cast<std::uint32_t>(*n);
        } else if ((args[i] == "--at" || args[i] == "--start") && has_value) {
            const auto ms = lumo::parse_f64(args[i + 1]);
            if (!ms || !std::isfinite(*ms)) return inspect::fail(args[i] + ": a number of milliseconds");
            (args[i] == "--at" ? at : start) = *ms;
            ++i;
        } else if (args[i] == "--ffmpeg" && has_value) {
            ffmpeg = args[++i];
        } else if (args[i] == "--ffprobe" && has_value) {
            ffprobe = args[++i];
        } else if (!file && !args[i].starts_with("--")) {
            file = args[i];
        } else {
            return video_usage();
        }
    }
    if (!file) return video_usage();

    sablemere::storyboard::VideoInfo video{.path = *file, .start_ms = static_cast<float>(start)};
    sablemere::storyboard::probe_video(video, ffprobe); // says why on standard error when it fails
    if (video.width == 0 || video.height == 0) return 1;

    const auto began = std::chrono::steady_clock::now();
    auto pipe = sablemere::storyboard::VideoPipe::spawn(video, at, ffmpeg, sablemere::storyboard::system_video_clock());
    if (!pipe) return 1;
    Json taken = Json::array();
    bool ended = false;
    while (taken.size() < frames) {
        auto got = pipe->receive_for(30s);
        if (auto* f = std::get_if<sablemere::storyboard::VideoFrame>(&got)) {
            taken.push_back({{"index", taken.size()}, {"pts", number(pipe->next_pts)}, {"bytes", f->size()},
                             {"crc32", crc32(*f)}});
            pipe->next_pts += pipe->step;
            continue;
        }
        ended = std::holds_alternative<lumo::sys::ChannelClosed>(got);
        if (!ended) return inspect::fail("no frame within 30 s");
        break;
    }
    const double elapsed_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
    const auto count = static_cast<double>(taken.size());
    Json argv = pipe->argv();
    pipe->stop();

    return inspect::print(Json{
        {"probe",
         {{"fps", number(video.fps)}, {"width", video.width}, {"height", video.height},
          {"duration_ms", number(video.duration_ms)}}},
        {"args", std::move(argv)},
        {"frames", std::move(taken)},
        {"ended", ended},
        {"decode_fps", elapsed_ms > 0 ? number(count * 1000.0 / elapsed_ms) : Json(nullptr)},
        {"elapsed_ms", number(elapsed_ms)},
    });
}

} // namespace
