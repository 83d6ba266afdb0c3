// Any bytes as ffprobe's answers: the stream line (size, rate, duration), the frame-rate line,
// the rotation line and the format duration, and the frame-rate text itself. None may crash; a
// duration read back is always positive and finite.

#include "sablemere/storyboard/video_probe.hpp"

#include "platform/sys/utf8.hpp"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {
void check(bool ok) {
    if (!ok) std::abort();
}
void check_duration(const std::optional<float>& d) {
    if (d) check(std::isfinite(*d) && *d >= 0);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // ffprobe's output reaches the readers made valid UTF-8, as run_ffprobe hands it on.
    const std::string text = lumo::utf8::make_valid(std::string_view(reinterpret_cast<const char*>(data), size));
    using namespace sablemere::storyboard;
    const StreamAnswer answer = parse_stream_answer(text);
    check_duration(answer.duration_ms);
    if (answer.width) check(*answer.width <= 0xFFFFFFFFu);
    (void)parse_rate_answer(text);
    (void)rotation_swaps_sides(text);
    check_duration(parse_duration_answer(text));
    (void)parse_frame_rate(text);
    return 0;
}
