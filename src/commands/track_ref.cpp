#include "src/commands/track_ref.hpp"

#include "src/protocol/json_writer.hpp"

namespace lumo::commands {

std::string track_ref_json(const QueueEntry& track) {
    std::string out;
    protocol::JsonWriter json(out);
    json.raw("{");
    json.key("setId", true);
    json.string(track.set_id);
    json.key("sha2", false);
    if (track.sha2) {
        json.string(*track.sha2);
    } else {
        json.null();
    }
    json.key("qid", false);
    json.number(track.qid);
    json.key("mods", false);
    json.number(track.mods);
    json.key("title", false);
    json.string(track.title);
    json.key("artist", false);
    json.string(track.artist);
    json.key("lengthMs", false);
    json.number(track.length_ms);
    json.raw("}");
    return out;
}

} // namespace lumo::commands
