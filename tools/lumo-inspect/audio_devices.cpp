// lumo-inspect audio-devices: the output devices the sound server offers, and the default one.

#include "platform/audio/output_devices.hpp"
#include "tools/lumo-inspect/command.hpp"

namespace {

// Prints the result of one device query, each device as an id and name pair and the default as its
// id or null. The handler is declared ahead of its registration, and when it is given arguments it
// finds its own entry in the command list to print the usage line.
int run_audio_devices(inspect::Args args);

const inspect::Registration audio_devices_registration("audio-devices", "", run_audio_devices);

int run_audio_devices(inspect::Args args) {
    if (!args.empty()) {
        for (const auto& command : inspect::commands()) {
            if (command.name == "audio-devices") return inspect::usage(command);
        }
    }
    const auto devices = lumo::audio::query_output_devices();
    inspect::Json doc;
    doc["devices"] = inspect::Json::array();
    for (const auto& d : devices.entries) doc["devices"].push_back(inspect::Json::array({d.id, d.name}));
    doc["default"] = devices.default_id ? inspect::Json(*devices.default_id) : inspect::Json(nullptr);
    return inspect::print(doc);
}

} // namespace
