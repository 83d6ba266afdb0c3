#pragma once
// The control page's JSON form of the library records: objects keyed by the field names in field
// order, an absent `root` left out. Text that is not UTF-8 is written with U+FFFD.

#include "src/library/library.hpp"

namespace lumo::protocol {
class JsonWriter;
}

namespace lumo {

void write_record(protocol::JsonWriter& out, const SetFile& file);
void write_record(protocol::JsonWriter& out, const LibraryBeatmap& beatmap);
void write_record(protocol::JsonWriter& out, const LibrarySet& set);
void write_record(protocol::JsonWriter& out, const Collection& collection);

} // namespace lumo
