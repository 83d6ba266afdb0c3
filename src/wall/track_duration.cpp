/*
 * Works out a track's length from the play's last snapshot and a probe of the music file, which
 * runs beside the rest of the load and is collected by take().
 */
#include "src/wall/track_duration.hpp"

#include <limits>
#include <system_error>

namespace lumo::wall {

float play_end_ms(const quillon::GameModel& model) {
    if (model.snapshots.empty()) return std::numeric_limits<float>::max();
    return static_cast<float>(model.snapshots.back().time + 1000.0);
}

float track_duration_ms(float play_end, std::optional<double> probed) {
    // With a play end of 181000, a probed 200000 wins, while 150000 or 36000000 leaves 181000; NaN
    // fails the comparisons and leaves it too.
    if (probed && *probed > static_cast<double>(play_end) && *probed < max_music_ms) return static_cast<float>(*probed);
    return play_end;
}

DurationAhead::DurationAhead(const DurationCache& cache, const std::filesystem::path& music, DurationProbe probe,
                             std::optional<std::filesystem::path> ffprobe) {
    std::error_code error;
    const auto size = std::filesystem::file_size(music, error);
    key_ = {music, error ? std::uint64_t{0} : static_cast<std::uint64_t>(size)};
    if (cache.contains(key_) || !probe) return;
    probe_ = [probe = std::move(probe), ffprobe = std::move(ffprobe), music] { return probe(ffprobe, music); };
    try {
        probing_ = std::async(std::launch::async, probe_);
    } catch (const std::system_error&) {
        // No thread: take probes on the caller's.
    }
}

std::optional<double> DurationAhead::take(DurationCache& cache) {
    if (auto it = cache.find(key_); it != cache.end()) return it->second;
    std::optional<double> probed;
    // get() empties the future, so a later take() relies on the cache entry made below.
    if (probing_.valid()) {
        probed = probing_.get();
    } else if (probe_) {
        probed = probe_();
    }
    cache.emplace(key_, probed);
    return probed;
}

} // namespace lumo::wall
