#include "platform/host/bridge_message.hpp"

#include <nlohmann/json.hpp>

namespace lumo::host {

int json_depth(std::string_view text, int limit) {
    int depth = 0;
    int deepest = 0;
    bool in_string = false;
    bool escaped = false;
    for (const char c : text) {
        if (in_string) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') in_string = false;
            continue;
        }
        if (c == '"') {
            in_string = true;
        } else if (c == '{' || c == '[') {
            if (++depth > deepest) deepest = depth;
            if (deepest > limit) return limit + 1;
        } else if (c == '}' || c == ']') {
            if (depth > 0) --depth;
        }
    }
    return deepest;
}

std::expected<BridgeCall, BridgeRefusal> read_bridge_message(std::string_view text) {
    if (text.size() > max_message_bytes) return std::unexpected(BridgeRefusal{std::nullopt, "message above 16 MiB"});
    if (json_depth(text, max_message_depth) > max_message_depth)
        return std::unexpected(BridgeRefusal{std::nullopt, "message nested deeper than 128"});
    const auto doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded()) return std::unexpected(BridgeRefusal{std::nullopt, "message is no JSON"});
    if (!doc.is_object()) return std::unexpected(BridgeRefusal{std::nullopt, "message is not an object"});
    const auto id = doc.find("id");
    if (id == doc.end() || !id->is_number_unsigned())
        return std::unexpected(BridgeRefusal{std::nullopt, "message has no id"});
    const auto call_id = id->get<std::uint64_t>();
    const auto cmd = doc.find("cmd");
    if (cmd == doc.end() || !cmd->is_string())
        return std::unexpected(BridgeRefusal{call_id, "cmd is not a text"});
    const auto args = doc.find("args");
    std::string args_json = "{}";
    if (args != doc.end()) {
        if (!args->is_object()) return std::unexpected(BridgeRefusal{call_id, "args is not an object"});
        args_json = args->dump();
    }
    return BridgeCall{call_id, cmd->get<std::string>(), std::move(args_json)};
}

std::string reply_value(std::uint64_t id, std::string_view value_json) {
    std::string out = R"({"id":)" + std::to_string(id) + R"(,"ok":true,"value":)";
    out += value_json.empty() ? std::string_view("null") : value_json;
    out += '}';
    return out;
}

std::string reply_error(std::uint64_t id, std::string_view text) {
    return json_text(nlohmann::json{{"id", id}, {"ok", false}, {"error", std::string(text)}});
}

std::string json_text(const nlohmann::json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace lumo::host
