#pragma once
// The messages of the page's bridge script. A call is one JSON object
//   {"id": <integer>, "cmd": "<name>", "args": {…}}
// answered by {"id": <same>, "ok": true, "value": <JSON>} or {"id": <same>, "ok": false,
// "error": "<text>"}. Anything else is refused before it can run; a refusal that still knows the
// id is answered with `refused_text`, one without an id cannot be answered and is dropped.

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace lumo::host {

inline constexpr std::size_t max_message_bytes = 16u << 20;
inline constexpr int max_message_depth = 128;
inline constexpr std::string_view refused_text = "invalid host message";

struct BridgeCall {
    std::uint64_t id = 0;
    std::string cmd;
    // The arguments object as JSON text ("{}" when the page sent none).
    std::string args_json;
};

struct BridgeRefusal {
    // Present when the message carried a usable id: the page is waiting for this answer.
    std::optional<std::uint64_t> id;
    // Why, for the log line; the page only ever sees `refused_text`.
    std::string reason;
};

std::expected<BridgeCall, BridgeRefusal> read_bridge_message(std::string_view text);

// The deepest nesting of arrays and objects in `text`, counted outside strings; the scan stops
// as soon as `limit` is passed (and returns limit + 1), so a hostile text costs one linear pass.
int json_depth(std::string_view text, int limit);

std::string reply_value(std::uint64_t id, std::string_view value_json);
std::string reply_error(std::uint64_t id, std::string_view text);

// `value` as compact JSON text. A reply must reach the page even when a text in it is not valid
// UTF-8, so such bytes are replaced instead of failing the whole reply.
std::string json_text(const nlohmann::json& value);

} // namespace lumo::host
