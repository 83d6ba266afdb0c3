// lumo-inspect tempo IN OUT --speed X: the tempo-changed WAV copy of a music file, as the
// renderer makes it, with what it took.

#include "platform/audio/write_wav.hpp"
#include "tools/lumo-inspect/command.hpp"

#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <string>

namespace {

int run_tempo(inspect::Args args);

const inspect::Registration tempo_registration("tempo", "IN OUT --speed X", run_tempo);

int tempo_usage() {
    for (const auto& command : inspect::commands()) {
        if (command.name == "tempo") return inspect::usage(command);
    }
    return 2;
}

double peak_mib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

int run_tempo(inspect::Args args) {
    if (args.size() != 4 || args[2] != "--speed") return tempo_usage();
    double speed = 0;
    try {
        std::size_t used = 0;
        speed = std::stod(args[3], &used);
        if (used != args[3].size()) return tempo_usage();
    } catch (const std::exception&) {
        return tempo_usage();
    }
    if (!std::isfinite(speed) || speed < 0.05 || speed > 16) return inspect::fail("--speed must lie in 0.05..16");
    const double before = peak_mib();
    const auto started = std::chrono::steady_clock::now();
    const auto stats = lumo::audio::write_wav(args[0], args[1], speed);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (!stats) return inspect::fail(stats.error().message());
    inspect::Json doc;
    doc["input"] = args[0];
    doc["output"] = args[1];
    doc["speed"] = speed;
    doc["sample_rate"] = stats->sample_rate;
    doc["frames_in"] = stats->frames_in;
    doc["frames_out"] = stats->frames_out;
    doc["seconds_in"] = static_cast<double>(stats->frames_in) / stats->sample_rate;
    doc["seconds_out"] = static_cast<double>(stats->frames_out) / stats->sample_rate;
    doc["seconds_taken"] = seconds;
    doc["peak_memory_mib"] = peak_mib();
    doc["peak_memory_growth_mib"] = peak_mib() - before;
    return inspect::print(doc);
}

} // namespace
