// Any bytes as path-cache.json: the reader accepts or refuses, never crashes; everything it
// accepts is JSON to the general JSON reader too, and every map it accepts, written and read
// again, is the same map.

#include "src/path_cache/path_cache_json.hpp"
#include "src/settings/json_tree.hpp"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto map = lumo::path_cache::parse(text);
    if (!map) return 0;
    if (!lumo::parse_json_tree(text)) std::abort();
    const auto written = lumo::path_cache::serialize(*map);
    const auto again = lumo::path_cache::parse(written);
    if (!again || !(*again == *map)) std::abort();
    if (lumo::path_cache::serialize(*again) != written) std::abort();
    return 0;
}
