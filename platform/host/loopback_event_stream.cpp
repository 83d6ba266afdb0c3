#include "platform/host/loopback_event_stream.hpp"

#include <nlohmann/json.hpp>

namespace lumo::host {

std::string sse_frame(std::string_view name, std::string_view payload_json) {
    std::string frame = "event: host\ndata: {\"name\":";
    frame += nlohmann::json(std::string(name)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    frame += ",\"payload\":";
    if (payload_json.empty()) {
        frame += "null";
    } else {
        for (char c : payload_json) frame += (c == '\n' || c == '\r') ? ' ' : c;
    }
    frame += "}\n\n";
    return frame;
}

} // namespace lumo::host
