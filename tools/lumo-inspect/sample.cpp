// lumo-inspect sample FILE: one audio file decoded as the hitsound loader decodes it.

#include "quillon/hitsound/decode.hpp"
#include "quillon/hitsound/wav.hpp"
#include "tools/lumo-inspect/command.hpp"

#include <string>

namespace {

// Declared ahead because the registration below needs its address before the body appears.
int run_sample(inspect::Args args);

const inspect::Registration sample_registration("sample", "FILE", run_sample);

int run_sample(inspect::Args args) {
    if (args.size() != 1) {
        // Takes the usage text from the registered command, so it is written only once.
        for (const auto& command : inspect::commands()) {
            if (command.name == "sample") return inspect::usage(command);
        }
    }
    const auto decoded = quillon::hitsound::decode_audio_file(args[0]);
    if (!decoded) return inspect::fail(decoded.error().message());
    double peak = 0;
    // The largest magnitude of either sign: samples -0.8 and 0.5 give 0.8, and no samples give 0.
    for (float v : *decoded) peak = std::max(peak, static_cast<double>(v < 0 ? -v : v));
    inspect::Json doc;
    doc["file"] = args[0];
    // Two samples make one frame, so 96000 samples count as 48000 frames.
    doc["frames"] = decoded->size() / 2;
    doc["rate"] = quillon::hitsound::output_rate;
    doc["channels"] = 2;
    doc["seconds"] = static_cast<double>(decoded->size() / 2) / quillon::hitsound::output_rate;
    doc["peak"] = peak;
    doc["wav_bytes"] = quillon::hitsound::transcode_to_wav(*decoded).size();
    return inspect::print(doc);
}

} // namespace
