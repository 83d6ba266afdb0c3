// The event pump's side of the renderer's output: arbitrary bytes, cut into reads of sizes the
// input picks, go through the line reader, and every line through the pump's handling (decode,
// keep, forward). The lines must be exactly those of splitting the whole output at once, and
// whatever the host receives must read back as an event (but for a float that overflowed).

#include "src/ctl/app.hpp"
#include "src/ctl/event_pump.hpp"
#include "src/ctl/line_reader.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

[[noreturn]] void broken(const char* what, const std::string& detail) {
    std::fprintf(stderr, "%s: %s\n", what, detail.c_str());
    std::abort();
}

class CheckingHost : public lumo::ctl::Host {
public:
    void emit(std::string_view event, std::string_view payload) override {
        if (event != lumo::ctl::event_host_event) broken("wrong host event", std::string(event));
        auto read = lumo::Event::deserialize(payload);
        // A number too large for its 32-bit field reads as infinite and is written as null, as
        // the protocol writes every float that is not finite; nothing else may fail to read.
        if (!read && read.error().message() != "invalid type: null, expected f32") {
            broken("forwarded payload does not read", std::string(payload) + " -> " + read.error().message());
        }
    }
    std::optional<std::filesystem::path> resource_dir() const override { return std::nullopt; }
};

// The lines of the whole output at once, by the rules the reader keeps across reads.
std::vector<std::string> split_whole(std::string_view data) {
    std::vector<std::string> lines;
    auto keep = [&](std::string_view line) {
        if (line.size() > lumo::ctl::LineReader::max_line) return;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.emplace_back(line);
    };
    std::size_t start = 0;
    for (std::size_t lf; (lf = data.find('\n', start)) != std::string_view::npos; start = lf + 1) {
        keep(data.substr(start, lf - start));
    }
    if (start < data.size()) keep(data.substr(start));
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    static const auto app = lumo::ctl::App::create(std::make_shared<CheckingHost>(), lumo::Settings::defaults());
    if (size == 0) return 0;
    // The first byte picks the sizes of the reads.
    const unsigned step = bytes[0];
    const std::string_view data(reinterpret_cast<const char*>(bytes) + 1, size - 1);

    lumo::ctl::LineReader reader;
    std::vector<std::string> lines;
    std::size_t at = 0, read = 0;
    while (at < data.size()) {
        const std::size_t n = std::min<std::size_t>(data.size() - at, 1 + (step * 7 + read * 13) % 97);
        reader.push(data.substr(at, n));
        at += n;
        ++read;
        while (auto line = reader.next()) lines.push_back(std::move(*line));
    }
    if (auto last = reader.finish()) lines.push_back(std::move(*last));
    if (lines != split_whole(data)) broken("lines depend on how the output was read", std::string(data));

    for (const auto& line : lines) {
        if (line.find('\n') != std::string::npos) broken("a line holds a line feed", line);
        if (lumo::ctl::handle_event_line(*app, line) == lumo::ctl::PumpStep::stop &&
            !lumo::Event::deserialize(line).value().get_if<lumo::Event::Exited>()) {
            broken("stopped on something other than exited", line);
        }
    }
    return 0;
}
