/*
 * Asks ffprobe about one video in several short runs and turns its csv text into the fields of
 * VideoInfo. probe_video drives it: the first run gives size, rate and duration together, and if
 * it fails no other run is tried. Later runs look up the rotation and fill in a rate or duration
 * that the first could not give. The parsers return none or zero for text they cannot use, and the
 * size limits are applied last, to the final values.
 */
#include "sablemere/storyboard/video_probe.hpp"

#include "platform/sys/log.hpp"
#include "platform/sys/num.hpp"
#include "platform/sys/run_to_end.hpp"
#include "platform/sys/utf8.hpp"

#include <fmt/format.h>

#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

namespace sablemere::storyboard {

namespace {

// ffprobe's answers here are a line or two; anything longer is not an answer.
constexpr std::size_t max_probe_output = 64 * 1024;

constexpr std::string_view white = " \t\n\v\f\r";

std::string_view trim(std::string_view s) {
    const std::size_t first = s.find_first_not_of(white);
    if (first == std::string_view::npos) return {};
    const std::size_t last = s.find_last_not_of(white);
    return s.substr(first, last - first + 1);
}

// When nothing is found, npos as the length takes the whole text, so an answer without a newline
// is its own first line.
std::string_view first_line(std::string_view s) { return s.substr(0, s.find('\n')); }

// A line's first comma-separated field: ffprobe ends some csv lines with a separator (side
// data makes it print "25/1," and an empty line for one value).
std::string_view first_field(std::string_view s) { return s.substr(0, s.find(',')); }

std::optional<std::uint32_t> parse_u32(std::string_view s) {
    if (s.starts_with('+')) s.remove_prefix(1);
    // Ten digits are enough for 4294967295 and cannot overflow the 64-bit sum. Leading zeros count
    // towards the ten.
    if (s.empty() || s.size() > 10) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (value > 0xFFFFFFFFull) return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

// Gives at least one field, even for empty text, which is why the caller may read fields[0]
// unchecked. A trailing comma adds an empty last field: "1920,1080," gives three.
std::vector<std::string_view> split_commas(std::string_view s) {
    std::vector<std::string_view> fields;
    for (;;) {
        const std::size_t comma = s.find(',');
        fields.push_back(s.substr(0, comma));
        if (comma == std::string_view::npos) break;
        s.remove_prefix(comma + 1);
    }
    return fields;
}

bool usable_rate(double r) { return r >= 1.0 && r <= 240.0; } // NaN is not

// A positive, finite number of seconds in milliseconds.
std::optional<float> duration_ms(std::string_view text) {
    const auto d = lumo::parse_f64(text);
    // The negated comparison refuses NaN along with zero and negative numbers.
    if (!d || !(*d > 0)) return std::nullopt;
    // Stored as f32: seconds that fit a double may not fit milliseconds in a float.
    const auto ms = static_cast<float>(*d * 1000.0);
    if (!std::isfinite(ms)) return std::nullopt;
    return ms;
}

} // namespace

std::optional<std::string> run_ffprobe(const std::filesystem::path& program, const std::filesystem::path& video,
                                       std::string_view entries, std::chrono::milliseconds deadline) {
    const std::vector<std::string> argv{program.string(), "-v", "error", "-select_streams", "v:0",
                                        "-show_entries", std::string(entries), "-of", "csv=p=0",
                                        "file:" + video.string()};
    auto run = lumo::sys::run_to_end(argv, lumo::sys::RunLimits{.max_bytes = max_probe_output, .deadline = deadline});
    if (!run) return std::nullopt;
    if (run->timed_out) {
        lumo::log::warn(video_log_target, "[video-probe] ffprobe 超时 ({} ms) 已终止: {}", deadline.count(),
                        video.string());
        return std::nullopt;
    }
    // Cut-off output is refused even after a successful exit, because a shortened number could
    // still parse, as a wrong value.
    if (!run->status.success() || run->out_truncated) return std::nullopt;
    return std::string(trim(lumo::utf8::make_valid(run->out)));
}

double parse_frame_rate(std::string_view text) {
    if (const std::size_t slash = text.find('/'); slash != std::string_view::npos) {
        const auto den = lumo::parse_f64(text.substr(slash + 1));
        // "30000/1001" gives about 29.97. "0/0" fails the denominator test, is no number as a
        // whole either, and ends as 0, which usable_rate turns down.
        if (den && *den > 0) return lumo::parse_f64(text.substr(0, slash)).value_or(0.0) / *den;
    }
    return lumo::parse_f64(text).value_or(0.0);
}

StreamAnswer parse_stream_answer(std::string_view text) {
    // Fields are taken by position: "1920,1080,30000/1001,12.5" gives the size, about 29.97 frames
    // a second and 12500 ms. A missing field leaves its member empty.
    const auto fields = split_commas(text);
    StreamAnswer answer;
    answer.width = parse_u32(fields[0]);
    if (fields.size() > 1) answer.height = parse_u32(fields[1]);
    if (fields.size() > 2) answer.rate = parse_frame_rate(fields[2]);
    if (fields.size() > 3) answer.duration_ms = duration_ms(fields[3]);
    return answer;
}

double parse_rate_answer(std::string_view text) { return parse_frame_rate(first_field(first_line(text))); }

bool rotation_swaps_sides(std::string_view text) {
    const std::string_view line = trim(first_field(first_line(text)));
    if (line.empty()) return false;
    const auto x = lumo::parse_f32(line);
    if (!x) return false;
    // Rounding lets 89.6 count as 90. Converting a floating value outside the int32 range with a
    // plain cast is undefined, hence the saturating one.
    const auto q = lumo::saturating_cast<std::int32_t>(lumo::round_half_away(static_cast<double>(*x)));
    // The remainder keeps its sign in C++, so 180 is added before the second one: -90 becomes 90,
    // 270 becomes 90 and 180 becomes 0.
    return ((q % 180) + 180) % 180 == 90;
}

std::optional<float> parse_duration_answer(std::string_view text) { return duration_ms(text); }

void probe_video(VideoInfo& video, const std::filesystem::path& program, std::chrono::milliseconds deadline) {
    if (const auto first = run_ffprobe(program, video.path, "stream=width,height,avg_frame_rate,duration", deadline)) {
        const StreamAnswer answer = parse_stream_answer(*first);
        if (answer.width && answer.height) {
            video.width = *answer.width;
            video.height = *answer.height;
        }
        if (answer.rate) {
            double rate = *answer.rate;
            // A rate that is present but unusable leads to a second query, and 25 stands when that
            // gives nothing usable either. Without a rate field fps is left as it was.
            if (!usable_rate(rate)) {
                rate = 25.0;
                if (const auto second = run_ffprobe(program, video.path, "stream=r_frame_rate", deadline)) {
                    const double r = parse_rate_answer(*second);
                    if (usable_rate(r)) rate = r;
                }
            }
            video.fps = rate;
        }
        if (const auto rotation = run_ffprobe(program, video.path, "stream_side_data=rotation", deadline)) {
            // ffmpeg applies the rotation by default when it decodes, so 1920x1080 turned by -90
            // has to be stored as 1080x1920 to match the rows it writes.
            if (rotation_swaps_sides(*rotation)) std::swap(video.width, video.height);
        }
        if (answer.duration_ms) {
            // Some containers record a duration only for the whole file, so the format's value is
            // asked for when the stream has none.
            video.duration_ms = *answer.duration_ms;
        } else if (const auto format = run_ffprobe(program, video.path, "format=duration", deadline)) {
            if (const auto d = parse_duration_answer(*format)) video.duration_ms = *d;
        }
    }

    const std::uint64_t frame_bytes = static_cast<std::uint64_t>(video.width) * video.height * 4;
    // Both limits are needed. 16384x16384 passes the side test but takes 1 GiB, while 2^31 x 2^31
    // x 4 wraps to 0 in 64 bits and is caught only by its sides. 4096x4096 is exactly 64 MiB and
    // is accepted.
    if (video.width > max_video_side || video.height > max_video_side || frame_bytes > max_video_frame_bytes) {
        lumo::log::warn(video_log_target, "[video-probe] 视频帧尺寸过大 ({}x{}),视频层禁用: {}", video.width,
                        video.height, video.path.string());
        // The zero size disables the video, and the return keeps this refusal from also being
        // reported below as a failed probe. Rate and duration keep their values.
        video.width = 0;
        video.height = 0;
        return;
    }
    if (video.width == 0 || video.height == 0) {
        std::fputs(fmt::format("storyboard: ffprobe 视频参数探测失败({}),视频层禁用;ffprobe bin = \"{}\"\n",
                               video.path.string(), program.string())
                       .c_str(),
                   stderr);
    }
}

} // namespace sablemere::storyboard
