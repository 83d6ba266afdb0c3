// Feeds arbitrary bytes to the .osu reader and reads back every computed slider path.

#include "tarnwick/beatmap.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto map = tarnwick::parse_beatmap(text);
    if (!map) return 0;
    for (const auto& object : map->hit_objects) {
        if (const auto* slider = object.slider()) {
            (void)slider->path.position_at(0.5);
            (void)slider->path.position_at(1.0);
            const auto& cumulative = slider->path.cumulative_length();
            (void)slider->path.interpolate_vertices(cumulative.size(), slider->path.distance());
        }
    }
    return 0;
}
