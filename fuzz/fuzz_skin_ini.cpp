// Any bytes as a skin.ini: the text is valid UTF-8, neither reader fails, every [Mania] record's
// lists have the sizes its key count gives, and no key count passes the cap.

#include "platform/sys/utf8.hpp"
#include "quillon/skin/decoder.hpp"
#include "quillon/skin/ini_text.hpp"
#include "quillon/skin/mania_config.hpp"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace skin = quillon::skin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto text = skin::skin_ini_text(bytes);
    if (!lumo::utf8::is_valid(text.text)) std::abort();
    const auto config = skin::decode_skin_ini(text.text);
    if (!config.version) std::abort();
    const auto records = skin::decode_mania_sections(text.text);
    for (std::size_t i = 0; i < records.size(); ++i) {
        const auto& r = records[i];
        if (r.keys > skin::max_mania_keys) std::abort();
        if (r.column_line_width.size() != r.keys + 1) std::abort();
        if (r.column_spacing.size() != (r.keys == 0 ? 0 : r.keys - 1)) std::abort();
        if (r.column_width.size() != r.keys || r.lighting_n_width.size() != r.keys ||
            r.lighting_l_width.size() != r.keys) {
            std::abort();
        }
        for (std::size_t j = 0; j < i; ++j) {
            if (records[j].keys == r.keys) std::abort();  // one record per key count
        }
    }
    return 0;
}
