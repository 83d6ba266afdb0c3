#pragma once
// One file of a beatmap set: its name inside the set and the real file on disk. A list of them
// stands in for a set folder when the set's files live in a hashed file store.

#include "platform/sys/error.hpp"

#include <string>
#include <type_traits>

namespace lumo::protocol {
struct JsonValue;
class JsonWriter;
} // namespace lumo::protocol

namespace lumo {

struct VFile {
    std::string name;
    std::string path;

    bool operator==(const VFile&) const = default;
};

// Its protocol form: an object with "name" then "path", or a two-element array when read.
Result<VFile> read_record(const protocol::JsonValue& value, std::type_identity<VFile>);
void write_record(protocol::JsonWriter& out, const VFile& file);

} // namespace lumo
