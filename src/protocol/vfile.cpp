/*
 * Reads and writes a VFile through one field table, so both directions agree on key names and
 * order.
 */
#include "src/protocol/vfile.hpp"

#include "src/protocol/field_table.hpp"

#include <array>

namespace lumo {
namespace {

constexpr std::array vfile_fields{
    protocol::field<&VFile::name>("name"),
    protocol::field<&VFile::path>("path"),
};

} // namespace

Result<VFile> read_record(const protocol::JsonValue& value, std::type_identity<VFile>) {
    return protocol::read_fields<VFile>(value, vfile_fields, "struct VFile");
}

void write_record(protocol::JsonWriter& out, const VFile& file) {
    out.raw("{");
    // The last argument is true because no key precedes these members inside the braces.
    protocol::write_members<VFile>(out, file, vfile_fields, true);
    out.raw("}");
}

} // namespace lumo
