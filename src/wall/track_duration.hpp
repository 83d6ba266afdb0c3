#pragma once
// How long a track lasts: the play's end, or the music's length when the music runs longer.

#include "quillon/game/game_model.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <utility>

namespace lumo::wall {

// (music file, its size) → the probed length in ms, none when the probe failed.
using DurationCache = std::map<std::pair<std::filesystem::path, std::uint64_t>, std::optional<double>>;
// The music's length in ms; none when it cannot be told.
using DurationProbe = std::function<std::optional<double>(const std::filesystem::path&)>;

// Music lengths of ten hours or more are taken for a broken file.
inline constexpr double max_music_ms = 36'000'000.0;

// The last snapshot's time + 1000 ms; the largest f32 without snapshots.
float play_end_ms(const quillon::GameModel& model);
// The probed length when it lies above the play's end and below ten hours, else the play's end.
float track_duration_ms(float play_end, std::optional<double> probed);
// The cached probe of the file (size 0 when it cannot be read), probing once on a miss.
std::optional<double> cached_duration(DurationCache& cache, const std::filesystem::path& music, const DurationProbe& probe);

} // namespace lumo::wall
