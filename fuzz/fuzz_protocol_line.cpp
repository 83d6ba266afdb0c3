// Reads arbitrary bytes as a command line and as an event line. Whatever the readers accept must
// write back and read again to the same record and the same line; the only line that may not
// read back is one where a float that read as infinite was written as null.

#include "src/protocol/command.hpp"
#include "src/protocol/event.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

[[noreturn]] void broken(const char* what, const std::string& detail) {
    std::fprintf(stderr, "%s: %s\n", what, detail.c_str());
    std::abort();
}

bool lost_an_infinity(const lumo::Error& error) { return error.message() == "invalid type: null, expected f32"; }

template <class Record>
void check(std::string_view text) {
    auto record = Record::deserialize(text);
    if (!record) return;
    std::string line;
    if constexpr (std::is_same_v<Record, lumo::Command>) {
        if (auto written = record->serialize(line); !written) broken("read command not writable", written.error().message());
    } else {
        record->serialize(line);
    }
    auto again = Record::deserialize(line);
    if (!again) {
        if (lost_an_infinity(again.error())) return;
        broken("written line does not read", line + " -> " + again.error().message());
    }
    if (!(*again == *record)) broken("record changed on the way", line);
    std::string line_again;
    if constexpr (std::is_same_v<Record, lumo::Command>) {
        (void)again->serialize(line_again);
    } else {
        again->serialize(line_again);
    }
    if (line_again != line) broken("line changed on the way", line + " vs " + line_again);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    check<lumo::Command>(text);
    check<lumo::Event>(text);
    return 0;
}
