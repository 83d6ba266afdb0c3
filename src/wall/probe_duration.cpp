/*
 * Asks an external ffprobe for the duration of a music file and turns the text it prints into
 * milliseconds. The process runs to its end or its time limit first, and its output is parsed only
 * after a successful exit, so partial output is never taken for a length.
 */
#include "src/wall/probe_duration.hpp"

#include "platform/sys/run_to_end.hpp"
#include "platform/sys/utf8.hpp"
#include "src/wall/ascii_space.hpp"

#include <charconv>
#include <string>
#include <system_error>
#include <vector>

namespace lumo::wall {
std::optional<double> parse_probe_output(std::string_view raw) {
    // Holds the text that the view below is cut from, so it must outlive the parse.
    const std::string text = utf8::make_valid(raw);
    std::string_view t = text;
    while (!t.empty() && is_ascii_space(t.front())) t.remove_prefix(1);
    while (!t.empty() && is_ascii_space(t.back())) t.remove_suffix(1);
    // `from_chars` takes a minus sign but no plus sign.
    if (t.starts_with('+')) t.remove_prefix(1);
    double seconds = 0;
    const auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), seconds);
    // The number must use up the whole text: "12.5" gives 12500 ms, while "12.5 s" and "N/A" give
    // none.
    if (t.empty() || error != std::errc() || end != t.data() + t.size()) return std::nullopt;
    return seconds * 1000.0;
}

std::optional<double> probe_duration(const std::optional<std::filesystem::path>& ffprobe, const std::filesystem::path& music) {
    std::error_code ignored;
    // With an error code this call does not throw; when it fails the path is empty, and the given
    // one is used below.
    const auto absolute = std::filesystem::absolute(music, ignored);
    // "file:" makes the path a path: never read as an option, a URL or another protocol.
    const std::vector<std::string> argv{ffprobe ? ffprobe->string() : std::string("ffprobe"),
                                        "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0",
                                        "file:" + (absolute.empty() ? music : absolute).string()};
    auto ran = sys::run_to_end(argv, sys::RunLimits{std::size_t{1} << 16, std::chrono::seconds(10)});
    if (!ran || ran->timed_out || !ran->status.success()) return std::nullopt;
    return parse_probe_output(ran->out);
}

} // namespace lumo::wall
