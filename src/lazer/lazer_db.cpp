/*
 * Follows links between database rows and hands back the cells they reach. resolve_link asks
 * linked_rows for the cached entry of the link's table and kind, then takes the row from the whole
 * read or reads it alone. File usages, rulesets and users are short chains of such steps. The
 * cache in LazerDb is filled while reading and has no lock, so one db must serve one thread at a
 * time.
 */
#include "src/lazer/lazer_db.hpp"

#include "src/lazer/row_values.hpp"

#include <fmt/format.h>

namespace lumo::lazer {
namespace {

// The usages a Files column links to, and the files they name.
namespace usage {
// The enum gives the position of each column in a row's Cells, so both lists must keep the same
// order: row[usage::file] is cell 1, read for "File".
constexpr std::string_view columns[] = {"Filename", "File"};
enum : std::size_t { filename, file };
} // namespace usage
namespace file {
constexpr std::string_view columns[] = {"Hash"};
enum : std::size_t { hash };
} // namespace file
namespace ruleset {
constexpr std::string_view columns[] = {"ShortName"};
enum : std::size_t { short_name };
} // namespace ruleset
namespace user {
constexpr std::string_view columns[] = {"Username"};
enum : std::size_t { username };
} // namespace user

Result<LazerDb::Rows*> linked_rows(LazerDb& db, std::uint64_t table_number, RowKind kind) {
    // The key holds the address of the column array, not its text; an equal array elsewhere would
    // get an entry of its own.
    const auto key = std::pair(table_number, kind.data());
    if (auto found = db.linked.find(key); found != db.linked.end()) return &found->second;
    auto table = db.group.get_table(table_number);
    if (!table) return fail(table.error().display());
    auto count = table->row_count();
    if (!count) return fail(count.error().display());
    LazerDb::Rows rows{std::move(*table), {}, *count, {}, {}};
    rows.pick = rows.table.pick(kind);
    // A table of 50,000 rows is read whole here; with 50,001 the list stays empty and resolve_link
    // reads single rows.
    if (rows.count <= whole_table_rows) {
        auto all = rows.table.get_picked_rows(rows.pick);
        if (!all) return fail(all.error().display());
        rows.all = std::move(*all);
    }
    // Stored once the reads above have succeeded, so a failure leaves no half-filled entry. Map
    // nodes do not move, which keeps the returned pointer good while other tables are added.
    return &db.linked.emplace(key, std::move(rows)).first->second;
}

} // namespace

Result<std::vector<Cells>> table_rows(LazerDb& db, std::string_view table_name, RowKind kind) {
    const auto& names = db.group.table_names;
    std::uint64_t number = 0;
    while (number < names.size() && names[number] != table_name) ++number;
    if (number == names.size()) return fail(fmt::format("数据库中没有 {} 表", table_name));
    auto table = db.group.get_table(number);
    if (!table) return fail(table.error().display());
    // A count that cannot be read leaves the whole read to report what is wrong with the table.
    if (auto count = table->row_count(); count && *count > whole_table_rows) {
        return fail(fmt::format("{} 行数过多，不支持整表载入", table_name));
    }
    auto rows = table->get_picked_rows(table->pick(kind));
    if (!rows) return fail(rows.error().display());
    return std::move(*rows);
}

Result<const Cells*> resolve_link(LazerDb& db, const dornlet::Link& link, RowKind kind) {
    auto rows = linked_rows(db, link.target_table_number, kind);
    if (!rows) return std::unexpected(std::move(rows.error()));
    auto& table = **rows;
    // This bound must come before the index below; a link past the end is an absent row, not an
    // error.
    if (link.row_number >= table.count) return nullptr;
    if (table.count <= whole_table_rows) return &table.all[link.row_number];
    if (auto found = table.read.find(link.row_number); found != table.read.end()) return &found->second;
    auto cells = table.table.get_picked(link.row_number, table.pick);
    if (!cells) return fail(cells.error().display());
    return &table.read.emplace(link.row_number, std::move(*cells)).first->second;
}

Result<std::vector<SetFile>> set_files(LazerDb& db, const dornlet::Value& files) {
    std::vector<SetFile> out;
    const auto* links = links_cell(files);
    if (links == nullptr) return out;
    out.reserve(links->size());
    // A usage with a dangling link, no name or no file link is skipped, while a failed read ends
    // the whole list.
    for (const auto& link : *links) {
        auto found = resolve_link(db, link, usage::columns);
        if (!found) return std::unexpected(std::move(found.error()));
        if (*found == nullptr) continue;
        const Cells& row = **found;
        const std::string* filename = text_cell(row[usage::filename]);
        if (filename == nullptr || filename->empty()) continue;
        const auto* file_link = link_cell(row[usage::file]);
        if (file_link == nullptr) continue;
        auto stored = resolve_link(db, *file_link, file::columns);
        if (!stored) return std::unexpected(std::move(stored.error()));
        if (*stored == nullptr) continue;
        out.push_back({*filename, text_or_empty((**stored)[file::hash]), 0});
    }
    return out;
}

std::string ruleset_short_name(LazerDb& db, const dornlet::Value& ruleset) {
    const auto* link = link_cell(ruleset);
    if (link == nullptr) return {};
    auto row = resolve_link(db, *link, ruleset::columns);
    // A failed read looks like a missing ruleset here, and read_beatmap then drops the difficulty.
    if (!row || *row == nullptr) return {};
    return text_or_empty((**row)[ruleset::short_name]);
}

std::string author_username(LazerDb& db, const dornlet::Value& author) {
    const auto* link = link_cell(author);
    if (link == nullptr) return {};
    auto row = resolve_link(db, *link, user::columns);
    if (!row || *row == nullptr) return {};
    return text_or_empty((**row)[user::username]);
}

} // namespace lumo::lazer
