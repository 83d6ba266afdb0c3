#pragma once
// The opened file's table directory: the table names and how tables are reached, for the
// cluster layout of format 24 and the legacy layout of format 9.

#include "dornlet/array/array.hpp"
#include "dornlet/cluster/table.hpp"
#include "dornlet/realm.hpp"
#include "dornlet/table/table.hpp"

#include <string>
#include <variant>
#include <vector>

namespace dornlet {

class Group {
public:
    struct Legacy {
        Array table_refs;
    };
    struct Modern {
        SharedGroupInfo shared;
    };
    using Storage = std::variant<Legacy, Modern>;

    Group(std::vector<std::string> table_names, Storage storage)
        : table_names(std::move(table_names)), storage_(std::move(storage)) {}

    static FileResult<Group> build(const Array& top, const SharedRealm& realm);

    // A fresh table handle; it shares the file and the modern tables' caches with the group.
    ReaderResult<Table> get_table(std::uint64_t table_number) const;
    bool is_modern() const { return std::holds_alternative<Modern>(storage_); }

    std::vector<std::string> table_names;  // a null stored name is the empty text

private:
    Storage storage_;
};

namespace realm {
// Follows the top reference current at open; the Realm moves into a shared holder.
FileResult<Group> into_group(Realm realm);
} // namespace realm

} // namespace dornlet
