// Any bytes as a skin.ini: the text is valid UTF-8, neither reader fails, every [Mania] record's
// lists have the sizes its key count gives, and no key count passes the cap. Then a folder skin
// of those records answers every mania kind for columns and key counts at the edges (0, the
// record's count, the cap, the largest value, and one read from the input) without reading out
// of range, and its table never grows past the cap.

#include "platform/sys/utf8.hpp"
#include "quillon/skin/decoder.hpp"
#include "quillon/skin/legacy.hpp"
#include "quillon/skin/ini_text.hpp"
#include "quillon/skin/mania_config.hpp"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>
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

    std::uint64_t from_input = 0;
    std::memcpy(&from_input, data, std::min(size, sizeof from_input));
    std::vector<std::uint64_t> counts{0, skin::max_mania_keys, skin::max_mania_keys + 1,
                                      std::numeric_limits<std::uint64_t>::max(), from_input};
    for (const auto& r : records) counts.push_back(r.keys);
    const skin::LegacySkin folder(config, {}, {}, records);
    for (const auto keys : counts) {
        std::vector<std::optional<std::size_t>> columns{std::nullopt, 0, keys, keys - 1, skin::max_mania_keys,
                                                        std::numeric_limits<std::size_t>::max(), from_input};
        for (const auto column : columns) {
            for (std::size_t kind = 0; kind < skin::mania_lookup_kind_count; ++kind) {
                (void)folder.lookup(skin::lookup::Mania{column, keys, static_cast<skin::ManiaLookupKind>(kind)});
            }
        }
    }
    const auto table = folder.mania();
    if (table.size() > skin::max_mania_keys + 1) std::abort();
    for (const auto& [keys, record] : table) {
        if (keys > skin::max_mania_keys || record.keys != keys) std::abort();
    }
    return 0;
}
