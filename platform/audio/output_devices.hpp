#pragma once
// The output devices: the sound server's sinks, named by ids of the form "pulse:" + sink name.
// Ids compare as exact byte strings, the same in the list, the lookup and the device watcher.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumo::audio {

inline constexpr std::string_view device_id_prefix = "pulse:";

std::string device_id(std::string_view sink);

struct OutputDeviceEntry {
    std::string id;
    std::string name;  // the sink's description, or the id when it has none
    friend bool operator==(const OutputDeviceEntry&, const OutputDeviceEntry&) = default;
};

struct OutputDevices {
    std::vector<OutputDeviceEntry> entries;  // in the server's order
    std::optional<std::string> default_id;
};

// Every sink with the default one; empty when no server answers within 2 s.
OutputDevices query_output_devices();
std::vector<OutputDeviceEntry> list_output_devices();

// The device to open, with the id it was found under.
struct OutputDevice {
    std::string sink;
    std::string id;
    friend bool operator==(const OutputDevice&, const OutputDevice&) = default;
};

// The sink `id` names when it exists, else the server's default sink, else none. An id of
// another form (a Windows one, say) is simply not found.
std::optional<OutputDevice> find_output_device(const std::optional<std::string>& id);

} // namespace lumo::audio
