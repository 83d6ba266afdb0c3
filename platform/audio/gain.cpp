#include "platform/audio/gain.hpp"

#include <cmath>

namespace lumo::audio {

double volume_to_db(double volume) {
    // NaN fails the comparison too and lands on the floor.
    if (!(volume > 0.001)) return min_gain_db;
    return 20.0 * std::log10(volume);
}

double db_to_amplitude(double db) { return std::pow(10.0, db / 20.0); }

} // namespace lumo::audio
