// Reading path-cache.json over the settings' JSON tree, which keeps repeated keys (so that a
// member given twice can be refused) and caps the nesting. The tree is taken apart as it is
// read: its strings move into the map rather than being copied.

#include "src/path_cache/path_cache_json.hpp"

#include "src/settings/json_tree.hpp"

#include <fmt/format.h>

#include <cmath>
#include <span>

namespace lumo::path_cache {
namespace {

using Kind = JsonNode::Kind;

Result<std::string> text(JsonNode& node, std::string_view what) {
    if (node.kind != Kind::String) return fail(fmt::format("{}: not a string", what));
    return std::move(node.text);
}

Result<double> number(JsonNode& node, std::string_view what) {
    switch (node.kind) {
    case Kind::Integer: return static_cast<double>(node.integer);
    case Kind::Unsigned: return static_cast<double>(node.unsigned_value);
    case Kind::Float:
        if (!std::isfinite(node.real)) return fail(fmt::format("{}: out of range", what));
        return node.real;
    default: return fail(fmt::format("{}: not a number", what));
    }
}

// Assigns a parsed member, refusing one given twice.
template <class T, class Parse>
Result<void> member(bool& seen, T& field, JsonNode& node, std::string_view what, Parse parse) {
    if (seen) return fail(fmt::format("\"{}\" given twice", what));
    seen = true;
    auto value = parse(node, what);
    if (!value) return std::unexpected(std::move(value.error()));
    field = std::move(*value);
    return {};
}

Result<VFile> vfile(JsonNode& node, std::string_view) {
    VFile file;
    if (node.kind == Kind::Array) {
        if (node.items.size() != 2) return fail("a file needs exactly a name and a path");
        auto name = text(node.items[0], "name");
        if (!name) return std::unexpected(std::move(name.error()));
        auto path = text(node.items[1], "path");
        if (!path) return std::unexpected(std::move(path.error()));
        return VFile{std::move(*name), std::move(*path)};
    }
    if (node.kind != Kind::Object) return fail("a file is neither an object nor an array");
    bool has_name = false;
    bool has_path = false;
    for (auto& [key, value] : node.members) {
        Result<void> done;
        if (key == "name") {
            done = member(has_name, file.name, value, "name", text);
        } else if (key == "path") {
            done = member(has_path, file.path, value, "path", text);
        }
        if (!done) return std::unexpected(std::move(done.error()));
    }
    if (!has_name || !has_path) return fail("a file needs both \"name\" and \"path\"");
    return file;
}

template <class T, class Parse>
Result<std::vector<T>> list(JsonNode& node, std::string_view what, Parse parse) {
    if (node.kind != Kind::Array) return fail(fmt::format("{}: not an array", what));
    std::vector<T> out;
    out.reserve(node.items.size());
    for (auto& item : node.items) {
        auto value = parse(item, what);
        if (!value) return std::unexpected(std::move(value.error()));
        out.push_back(std::move(*value));
    }
    return out;
}

Result<std::optional<std::vector<VFile>>> manifest(JsonNode& node, std::string_view what) {
    if (node.kind == Kind::Null) return std::optional<std::vector<VFile>>();
    auto files = list<VFile>(node, what, vfile);
    if (!files) return std::unexpected(std::move(files.error()));
    return std::optional<std::vector<VFile>>(std::move(*files));
}

// A record read as an object (by member name) or an array (by field position); `field(i, node)`
// reads field i, `index(key)` names the field of a member or -1 for one that is skipped.
template <class Field, class Index>
Result<void> record(JsonNode& node, std::size_t fields, std::string_view what, Index index, Field field) {
    if (node.kind == Kind::Array) {
        if (node.items.size() > fields) return fail(fmt::format("{}: more values than fields", what));
        for (std::size_t i = 0; i < node.items.size(); ++i) {
            if (auto done = field(i, node.items[i]); !done) return done;
        }
        return {};
    }
    if (node.kind != Kind::Object) return fail(fmt::format("{}: neither an object nor an array", what));
    std::vector<bool> seen(fields, false);
    for (auto& [key, value] : node.members) {
        const int i = index(key);
        if (i < 0) continue;
        if (seen[static_cast<std::size_t>(i)]) return fail(fmt::format("{}: \"{}\" given twice", what, key));
        seen[static_cast<std::size_t>(i)] = true;
        if (auto done = field(static_cast<std::size_t>(i), value); !done) return done;
    }
    return {};
}

template <class T>
Result<void> store(Result<T> value, T& field) {
    if (!value) return std::unexpected(std::move(value.error()));
    field = std::move(*value);
    return {};
}

Result<CachedDiff> diff(JsonNode& node, std::string_view) {
    static constexpr std::string_view names[] = {"sha2", "name", "star", "lengthMs", "osuPath"};
    CachedDiff d;
    auto done = record(
        node, 5, "difficulty",
        [](std::string_view key) {
            for (int i = 0; i < 5; ++i) {
                if (names[i] == key) return i;
            }
            return -1;
        },
        [&](std::size_t i, JsonNode& value) -> Result<void> {
            switch (i) {
            case 0: return store(text(value, "sha2"), d.sha2);
            case 1: return store(text(value, "name"), d.name);
            case 2: return store(number(value, "star"), d.star);
            case 3: return store(number(value, "lengthMs"), d.length_ms);
            default: return store(text(value, "osuPath"), d.osu_path);
            }
        });
    if (!done) return std::unexpected(std::move(done.error()));
    return d;
}

Result<CachedSet> cached_set(JsonNode& node) {
    CachedSet set;
    auto done = record(
        node, 2, "set",
        [](std::string_view key) { return key == "diffs" ? 0 : key == "manifest" ? 1 : -1; },
        [&](std::size_t i, JsonNode& value) -> Result<void> {
            if (i == 0) return store(list<CachedDiff>(value, "diffs", diff), set.diffs);
            return store(manifest(value, "manifest"), set.manifest);
        });
    if (!done) return std::unexpected(std::move(done.error()));
    return set;
}

} // namespace

Result<Map> parse(std::string_view json) {
    auto tree = parse_json_tree(json);
    if (!tree) return std::unexpected(std::move(tree.error()));
    if (tree->kind != Kind::Object) return fail("the path cache is not an object");
    std::vector<Map::Entry> entries;
    entries.reserve(tree->members.size());
    for (auto& [key, value] : tree->members) {
        auto set = cached_set(value);
        if (!set) return std::unexpected(std::move(set.error()).context(fmt::format("set {}", key)));
        entries.emplace_back(std::move(key), std::move(*set));
    }
    return Map::from_entries(std::move(entries));
}

} // namespace lumo::path_cache
