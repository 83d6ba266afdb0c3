#include "src/wall/track_duration.hpp"

#include <limits>
#include <system_error>

namespace lumo::wall {

float play_end_ms(const quillon::GameModel& model) {
    if (model.snapshots.empty()) return std::numeric_limits<float>::max();
    return static_cast<float>(model.snapshots.back().time + 1000.0);
}

float track_duration_ms(float play_end, std::optional<double> probed) {
    if (probed && *probed > static_cast<double>(play_end) && *probed < max_music_ms) return static_cast<float>(*probed);
    return play_end;
}

std::optional<double> cached_duration(DurationCache& cache, const std::filesystem::path& music, const DurationProbe& probe) {
    std::error_code error;
    const auto size = std::filesystem::file_size(music, error);
    const std::pair key{music, error ? std::uint64_t{0} : static_cast<std::uint64_t>(size)};
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    const std::optional<double> probed = probe ? probe(music) : std::nullopt;
    cache.emplace(key, probed);
    return probed;
}

} // namespace lumo::wall
