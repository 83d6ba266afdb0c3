/*
 * Parses JSON text into a tree of nodes by handing the library's parser a builder that receives
 * one event per token. Scalars are placed at once in the innermost open container; a container is
 * placed empty, then filled through a pointer until its end event. A handler that returns false
 * stops the parse, and the builder keeps the reason for the caller.
 */
#include "src/settings/json_tree.hpp"

#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include <utility>

namespace lumo {

namespace {

using Json = nlohmann::json;

// Builds the tree from the parser's events; `open_` holds the containers being filled, each of
// which sits inside its parent's list that is not changed until it is closed.
class TreeBuilder {
public:
    bool null() { return add(JsonNode{}); }
    bool boolean(bool value) {
        JsonNode node;
        node.kind = JsonNode::Kind::Bool;
        node.boolean = value;
        return add(std::move(node));
    }
    bool number_integer(Json::number_integer_t value) {
        JsonNode node;
        node.kind = JsonNode::Kind::Integer;
        node.integer = value;
        return add(std::move(node));
    }
    bool number_unsigned(Json::number_unsigned_t value) {
        JsonNode node;
        node.kind = JsonNode::Kind::Unsigned;
        node.unsigned_value = value;
        return add(std::move(node));
    }
    // An integer literal too large for 64 bits also arrives here, so 18446744073709551616 becomes
    // a Float node whose text still has every digit.
    bool number_float(Json::number_float_t value, const Json::string_t& literal) {
        JsonNode node;
        node.kind = JsonNode::Kind::Float;
        node.real = value;
        node.text = literal;
        return add(std::move(node));
    }
    bool string(Json::string_t& value) {
        JsonNode node;
        node.kind = JsonNode::Kind::String;
        node.text = std::move(value);
        return add(std::move(node));
    }
    bool binary(Json::binary_t&) { return fault("binary values are not JSON"); }
    bool start_object(std::size_t) { return open(JsonNode::Kind::Object); }
    // The name waits in `key_` until the next value event, when `place` moves it into the new
    // member.
    bool key(Json::string_t& name) {
        key_ = std::move(name);
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(JsonNode::Kind::Array); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) {
        // The library's own text, without its "[json.exception.x.n] " prefix.
        std::string_view what = error.what();
        // Turns "[json.exception.parse_error.101] parse error at ..." into "parse error at ...".
        // Text without that prefix is kept whole.
        if (const auto end = what.find("] "); what.starts_with("[json.exception") && end != what.npos) {
            what.remove_prefix(end + 2);
        }
        return fault(std::string(what));
    }

    // Both parts are needed: `open_` is also empty before the first value arrives.
    bool done() const { return root_set_ && open_.empty(); }
    JsonNode take_root() { return std::move(root_); }
    const std::string& error() const { return error_; }

private:
    bool fault(std::string message) {
        // Only the first fault is kept, as it is the one that stopped the parse.
        if (error_.empty()) error_ = std::move(message);
        return false;
    }

    // Puts the node where the next value belongs and returns its address there. The address holds
    // only until the same list grows again, which is why `open` may keep it: siblings are added
    // only after the child is closed.
    JsonNode* place(JsonNode node) {
        if (open_.empty()) {
            root_ = std::move(node);
            root_set_ = true;
            return &root_;
        }
        JsonNode& parent = *open_.back();
        if (parent.kind == JsonNode::Kind::Array) {
            parent.items.push_back(std::move(node));
            return &parent.items.back();
        }
        // Appended without a search for the same key, so {"a":1,"a":2} gives two members.
        parent.members.push_back(JsonMember{std::move(key_), std::move(node)});
        return &parent.members.back().value;
    }

    bool add(JsonNode node) {
        place(std::move(node));
        return true;
    }

    bool open(JsonNode::Kind kind) {
        // Checked before the push, so 128 containers may be open at once and the 129th is refused.
        // Scalars do not count.
        if (open_.size() >= json_max_depth) {
            return fault(fmt::format("nesting deeper than {} levels", json_max_depth));
        }
        JsonNode node;
        node.kind = kind;
        open_.push_back(place(std::move(node)));
        return true;
    }

    bool close() {
        open_.pop_back();
        return true;
    }

    JsonNode root_;
    bool root_set_ = false;
    std::vector<JsonNode*> open_;
    std::string key_;
    std::string error_;
};

} // namespace

Result<JsonNode> parse_json_tree(std::string_view text) {
    // The library would skip a byte-order mark; JSON text has none.
    if (text.starts_with("\xEF\xBB\xBF")) return fail("the text begins with a byte-order mark");
    TreeBuilder builder;
    bool parsed = false;
    // Syntax errors come through `parse_error`; the catch turns other exceptions, such as a failed
    // allocation, into an error result.
    try {
        // The flag true makes text after the value an error; false makes comments a syntax error.
        parsed = Json::sax_parse(text, &builder, Json::input_format_t::json, true, false);
    } catch (const std::exception& e) {
        return fail(e.what());
    }
    if (!parsed || !builder.done()) {
        return fail(builder.error().empty() ? std::string("malformed JSON") : builder.error());
    }
    return builder.take_root();
}

} // namespace lumo
