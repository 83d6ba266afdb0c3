#pragma once
// The reading context of one osu!lazer library load: the opened group and a cache of its tables.
// Small tables are read whole once; big ones keep each row read one by one, so a set's links
// into them cost one row read each, however often they are followed.

#include "dornlet/group.hpp"
#include "dornlet/value.hpp"
#include "platform/sys/error.hpp"
#include "src/library/library.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

namespace lumo::lazer {

// A table of more rows than this is not read whole.
inline constexpr std::uint64_t whole_table_rows = 50'000;

struct LazerDb {
    struct AllRows {
        std::vector<dornlet::Row> rows;
    };
    struct BigTable {
        dornlet::Table table;
        std::unordered_map<std::uint64_t, dornlet::Row> rows;  // node-based: rows stay put when it grows
    };
    using Entry = std::variant<AllRows, BigTable>;

    explicit LazerDb(dornlet::Group group) : group(std::move(group)) {}

    dornlet::Group group;
    std::unordered_map<std::uint64_t, Entry> cache;
};

// Fills the cache entry of table `table_number` unless it is there already.
Result<void> load_table(LazerDb& db, std::uint64_t table_number);

// A copy of every row of the named table; a table too big to be read whole is an error.
Result<std::vector<dornlet::Row>> table_rows(LazerDb& db, std::string_view table_name);

// The linked row, or nullptr when there is no such row. The row lives in the cache, as long as
// the db; the load reads it there rather than copying every linked row.
Result<const dornlet::Row*> resolve_link(LazerDb& db, const dornlet::Link& link);

// The file usages of a set or skin (its Files column); anything but a link list gives none.
Result<std::vector<SetFile>> set_files(LazerDb& db, const dornlet::Value* files);

// The ShortName of the linked ruleset row; empty for anything else, a failed read included.
std::string ruleset_short_name(LazerDb& db, const dornlet::Value* ruleset);

// The row's Username, or empty.
std::string author_username(const dornlet::Row& user);

} // namespace lumo::lazer
