#pragma once
// The storyboard video's frame size, rate and duration, asked of the external ffprobe program.
// ffprobe is run from an argument vector with standard input /dev/null and a deadline: a hung
// or hostile probe ends in "no answer", never in a frozen load.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace sablemere::storyboard {

// Video timing lines share the storyboard layer's log target.
inline constexpr std::string_view video_log_target = "quillon::storyboard";
inline constexpr std::chrono::milliseconds ffprobe_deadline{10'000};

// Frames larger than this (a side, or bytes of RGBA) are refused before anything is allocated
// for them: the size comes from the file's header.
inline constexpr std::uint32_t max_video_side = 16384;
inline constexpr std::uint64_t max_video_frame_bytes = 64ull << 20;

struct VideoInfo {
    std::filesystem::path path;
    double fps = 0;          // 0: not known
    float start_ms = 0;      // the first frame's time on the beatmap clock
    float duration_ms = 0;   // 0: not known
    std::uint32_t width = 0; // after rotation; a zero size disables the video
    std::uint32_t height = 0;
    friend bool operator==(const VideoInfo&, const VideoInfo&) = default;
};

// ffprobe's answer for the first video stream of `video` (its standard output, made valid UTF-8
// and trimmed); none when it cannot run, fails, prints too much or outlives the deadline (then
// it is killed, with a Warn line). The path goes as "file:" + path, so no name is ever taken for
// a protocol or an option.
std::optional<std::string> run_ffprobe(const std::filesystem::path& program, const std::filesystem::path& video,
                                       std::string_view entries,
                                       std::chrono::milliseconds deadline = ffprobe_deadline);

// "num/den" with a positive denominator as num ÷ den, else the whole text as a number; 0 when
// neither parses.
double parse_frame_rate(std::string_view text);

// Readers of ffprobe's answers, each a text made valid UTF-8 and trimmed.
struct StreamAnswer {
    std::optional<std::uint32_t> width, height; // both or neither are used
    std::optional<double> rate;                 // the average frame rate field, when there is one
    std::optional<float> duration_ms;           // a positive, finite duration field
};
// "width,height,avg_frame_rate,duration".
StreamAnswer parse_stream_answer(std::string_view text);
// The first line's first field as a frame rate (ffprobe may end the line with a separator).
double parse_rate_answer(std::string_view text);
// Whether the rotation answer turns the frame a quarter (90, 270, -90 ... degrees).
bool rotation_swaps_sides(std::string_view text);
// A positive, finite number of seconds, in milliseconds.
std::optional<float> parse_duration_answer(std::string_view text);

// Fills in size, rate and duration (two to four ffprobe runs); on failure the size stays zero
// and a "storyboard: " line says so on standard error.
void probe_video(VideoInfo& video, const std::filesystem::path& program,
                 std::chrono::milliseconds deadline = ffprobe_deadline);

} // namespace sablemere::storyboard
