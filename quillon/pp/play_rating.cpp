/*
 * Rates one judged play: the gradual state takes over the input, the live pass runs it through the
 * map, and difficulty, strains and the perfect play are read off afterwards.
 */
#include "quillon/pp/play_rating.hpp"

#include "quillon/pp/gradual.hpp"

#include <algorithm>

namespace quillon::pp {

Curve strain_curve(const std::vector<double>& values, const DifficultyInput& input) {
    Curve out;
    const std::size_t objects = input.objects.size();
    // Guards the empty map, where 0 - 1 would wrap; 5 objects and 10 values give 4 pairs.
    const std::size_t n = objects == 0 ? 0 : std::min(objects - 1, values.size());
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) out.emplace_back(input.objects[i + 1].start_time, values[i]);
    return out;
}

PlayRating rate_play(DifficultyInput input, std::size_t judged_objects, std::span<const LiveEvent> events) {
    GradualPerformance gradual(std::move(input));
    PlayRating out;
    out.live = live_performance(gradual, judged_objects, events);
    // The gradual state has taken in the whole map by now: it is the whole-map difficulty.
    out.difficulty = gradual.attributes();
    out.strains = gradual.strains();
    out.perfect = calculate_performance(out.difficulty);
    const DifficultyInput& map = gradual.input();
    // The aim curve stays empty when the aim and speed lists differ in length.
    if (out.strains.aim.size() == out.strains.speed.size()) out.aim_curve = strain_curve(out.strains.aim, map);
    out.speed_curve = strain_curve(out.strains.speed, map);
    out.reading_curve = strain_curve(out.strains.reading, map);
    return out;
}

} // namespace quillon::pp
