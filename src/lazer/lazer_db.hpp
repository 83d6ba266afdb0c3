#pragma once
// The reading context of one osu!lazer library load: the opened group, and the rows it reads,
// each as the cells of the few columns the load uses. Tables the load walks, and small tables
// that links reach, are read whole on first use; a big table's rows are read when a link first
// reaches them. Either way a row is read once however many links lead to it.

#include "dornlet/group.hpp"
#include "dornlet/value.hpp"
#include "platform/sys/error.hpp"
#include "src/library/library.hpp"

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace lumo::lazer {

// A table of more rows than this is not read whole.
inline constexpr std::uint64_t whole_table_rows = 50'000;

// The cells a kind of row is read for, in the order of its column names.
using Cells = std::vector<dornlet::Value>;

// A kind of row: the names of the columns read, as a static array, whose address tells the
// kinds apart. Each kind declares the positions of its cells next to it.
using RowKind = std::span<const std::string_view>;

struct LazerDb {
    struct Rows {
        dornlet::Table table;
        dornlet::ColumnPick pick;
        std::uint64_t count = 0;
        std::vector<Cells> all;                         // a table of at most whole_table_rows
        std::unordered_map<std::uint64_t, Cells> read;  // a bigger one; node-based: cells stay put
    };

    explicit LazerDb(dornlet::Group group) : group(std::move(group)) {}

    dornlet::Group group;
    // By table number and kind: a link of another kind into the same table reads its own cells.
    std::map<std::pair<std::uint64_t, const std::string_view*>, Rows> linked;
};

// The kind's cells of every row of the named table; a table too big to be read whole is an
// error.
Result<std::vector<Cells>> table_rows(LazerDb& db, std::string_view table_name, RowKind kind);

// The kind's cells of the linked row, or nullptr when there is no such row. The cells live in
// the db, as long as it; the load reads them there rather than copying them.
Result<const Cells*> resolve_link(LazerDb& db, const dornlet::Link& link, RowKind kind);

// The file usages of a set or skin (its Files column); anything but a link list gives none.
Result<std::vector<SetFile>> set_files(LazerDb& db, const dornlet::Value& files);

// The ShortName of the linked ruleset row; empty for anything else, a failed read included.
std::string ruleset_short_name(LazerDb& db, const dornlet::Value& ruleset);

// The Username of the linked user row; empty for anything else, a failed read included.
std::string author_username(LazerDb& db, const dornlet::Value& author);

} // namespace lumo::lazer
