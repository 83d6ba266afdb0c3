// Any bytes as settings.json: reading either gives a record or refuses, never crashes; a record
// read must write back (both forms) and read again to the same record.

#include "src/settings/settings.hpp"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto settings = lumo::Settings::deserialize(text);
    if (!settings) return 0;
    for (const auto& written : {settings->to_pretty(), settings->to_value()}) {
        const auto again = lumo::Settings::deserialize(written);
        if (!again || !(*again == *settings)) std::abort();
    }
    return 0;
}
