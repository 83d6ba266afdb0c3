/*
 * Asks the sound server for its sinks and its default one, over a connection opened for that
 * purpose and closed again. query waits while the two callbacks fill its result on the loop's
 * thread. The public functions are narrower views of what it returns, so each call is a fresh
 * round trip and nothing is cached.
 */
#include "platform/audio/output_devices.hpp"

#include "platform/audio/pulse_connection.hpp"

namespace lumo::audio {

namespace {

struct Query {
    OutputDevices* out;
    std::vector<std::string> sinks;
};

void sink_listed(pa_context*, const pa_sink_info* info, int eol, void* user) {
    // A nonzero eol ends the list or reports an error and carries no sink.
    if (eol != 0 || info == nullptr || info->name == nullptr || info->name[0] == '\0') return;
    auto* query = static_cast<Query*>(user);
    const std::string id = device_id(info->name);
    const bool named = info->description != nullptr && info->description[0] != '\0';
    query->out->entries.push_back({id, named ? std::string(info->description) : id});
    query->sinks.emplace_back(info->name);
}

void server_described(pa_context*, const pa_server_info* info, void* user) {
    auto* query = static_cast<Query*>(user);
    if (info != nullptr && info->default_sink_name != nullptr && info->default_sink_name[0] != '\0') {
        query->out->default_id = device_id(info->default_sink_name);
    }
}

// One deadline covers the connection and both requests, so a slow connection leaves less time for
// the answers.
OutputDevices query(std::chrono::steady_clock::time_point deadline) {
    OutputDevices out;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    auto connection = PulseConnection::connect("Lumo devices", left);
    if (!connection) return out;
    Query q{&out, {}};
    // Declared after the connection, so the lock is released before the connection closes and
    // stops the loop.
    const PulseLock lock((*connection)->loop());
    // Without the list the whole result is empty. finish cancels an unanswered request, so no
    // callback reaches q once it is gone.
    if (!(*connection)->finish(pa_context_get_sink_info_list((*connection)->context(), sink_listed, &q), deadline)) return {};
    if (!(*connection)->finish(pa_context_get_server_info((*connection)->context(), server_described, &q), deadline)) {
        out.default_id.reset();
    }
    // A default that names no sink (being removed as we ask) is no default.
    if (out.default_id) {
        bool listed = false;
        for (const auto& e : out.entries) listed = listed || e.id == *out.default_id;
        if (!listed) out.default_id.reset();
    }
    return out;
}

} // namespace

std::string device_id(std::string_view sink) { return std::string(device_id_prefix) + std::string(sink); }

OutputDevices query_output_devices() { return query(std::chrono::steady_clock::now() + server_answer_time); }

std::vector<OutputDeviceEntry> list_output_devices() { return query_output_devices().entries; }

std::optional<OutputDevice> find_output_device(const std::optional<std::string>& id) {
    const auto devices = query_output_devices();
    const auto lookup = [&](const std::string& wanted) -> std::optional<OutputDevice> {
        for (const auto& e : devices.entries) {
            // The server wants the bare name: "pulse:hdmi" gives the sink "hdmi", while the id is
            // kept whole.
            if (e.id == wanted) return OutputDevice{e.id.substr(device_id_prefix.size()), e.id};
        }
        return std::nullopt;
    };
    if (id) {
        if (auto found = lookup(*id)) return found;
    }
    if (devices.default_id) return lookup(*devices.default_id);
    return std::nullopt;
}

} // namespace lumo::audio
