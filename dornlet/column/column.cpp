/*
 * Renders column attributes, names and indexes as debug text and answers value searches. A search
 * needs an index: without one it fails before any lookup, and with one the value goes to
 * index::find_first, which yields a row number, an empty optional for no match, or a file error.
 */
#include "dornlet/column/column.hpp"

#include <new>

namespace dornlet {

std::string ColumnAttributes::debug() const {
    std::vector<std::string> set;
    if (indexed()) set.emplace_back("indexed: true");
    if (unique()) set.emplace_back("unique: true");
    if (reserved()) set.emplace_back("reserved: true");
    if (strong_links()) set.emplace_back("strong_links: true");
    if (nullable()) set.emplace_back("nullable: true");
    if (set.empty()) return "ColumnAttributes";
    return fmt::format("ColumnAttributes {{ {} }}", fmt::join(set, ", "));
}

namespace column {

std::string name_debug(const std::optional<std::string>& name) {
    return name ? "Some(\"" + *name + "\")" : std::string("None");
}

std::string index_debug(const std::optional<Index>& index) { return index ? "Some(" + index->debug() + ")" : "None"; }

ReaderResult<std::optional<std::uint64_t>> find_in(const std::optional<Index>& index, const std::optional<std::string>& name,
                                                   const Value& value) {
    // A missing name becomes empty text, so the message then reads: Column '' is not indexed.
    if (!index) return std::unexpected(RealmReaderError(RealmReaderError::Kind::ColumnNotIndexed, name.value_or(std::string())));
    DORNLET_TRY(auto row, index::find_first(*index, value));
    return row;
}

} // namespace column
} // namespace dornlet
