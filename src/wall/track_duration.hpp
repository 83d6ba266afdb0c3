#pragma once
// How long a track lasts: the play's end, or the music's length when the music runs longer.

#include "quillon/game/game_model.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <optional>
#include <utility>

namespace lumo::wall {

// (music file, its size) → the probed length in ms, none when the probe failed.
using DurationCache = std::map<std::pair<std::filesystem::path, std::uint64_t>, std::optional<double>>;
// The music's length in ms as the chosen ffprobe reads it; none when it cannot be told.
using DurationProbe = std::function<std::optional<double>(const std::optional<std::filesystem::path>& ffprobe,
                                                          const std::filesystem::path& music)>;

// Music lengths of ten hours or more are taken for a broken file.
inline constexpr double max_music_ms = 36'000'000.0;

// The last snapshot's time + 1000 ms; the largest f32 without snapshots.
float play_end_ms(const quillon::GameModel& model);
// The probed length when it lies above the play's end and below ten hours, else the play's end.
float track_duration_ms(float play_end, std::optional<double> probed);
// The probe of one music file, cached by the file and its size (0 when it cannot be read). A file
// the cache does not know is probed on a thread of its own from the start, so that the load's
// other steps run while ffprobe reads it; the probe holds copies of all it uses.
class DurationAhead {
public:
    DurationAhead(const DurationCache& cache, const std::filesystem::path& music, DurationProbe probe,
                  std::optional<std::filesystem::path> ffprobe);
    // Waits for a probe that is still running.
    ~DurationAhead() = default;
    DurationAhead(DurationAhead&&) = default;
    DurationAhead& operator=(DurationAhead&&) = default;

    [[nodiscard]] const std::filesystem::path& music() const { return key_.first; }
    // The length: the cache's, else the probe's, which the cache keeps (a failed one too).
    std::optional<double> take(DurationCache& cache);

private:
    std::pair<std::filesystem::path, std::uint64_t> key_;
    std::function<std::optional<double>()> probe_;  // none when the cache knew the file or there is no probe
    std::future<std::optional<double>> probing_;    // not valid when no thread could start
};

} // namespace lumo::wall
