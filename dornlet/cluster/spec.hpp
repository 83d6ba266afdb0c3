#pragma once
// The column list of a modern table and the bit layout of its column keys.

#include "dornlet/realm.hpp"
#include "dornlet/value.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dornlet {

struct ColKey {
    std::uint64_t value = 0;
    std::uint64_t index() const { return value & 0xFFFF; }
    std::uint64_t type_code() const { return (value >> 16) & 0x3F; }
    bool indexed() const { return value >> 22 & 1; }
    bool nullable() const { return value >> 26 & 1; }
    bool list() const { return value >> 27 & 1; }
    // A backlink column only records the links into its table; rows and their names skip it.
    bool backlink() const { return type_code() == static_cast<std::uint64_t>(ColumnType::BackLink); }
    std::string debug() const;
};

struct SpecColumn {
    std::optional<std::string> name;
    ColKey col_key;
    std::string debug() const;
};

struct Spec {
    std::vector<SpecColumn> columns;
    std::string debug() const;
};

// Counts the elements a damaged file makes the reader visit, so that no structure can make a
// walk cost more than the file's size warrants.
class Budget {
public:
    explicit Budget(std::uint64_t units) : left_(units) {}
    // Reading a group's structure: elements read, a few per byte of a well-formed file.
    static Budget for_file(const Realm& realm) { return Budget(realm.size() * 8 + 4096); }
    // One tree walk: node slots examined; a well-formed tree has fewer than the file has bytes.
    static Budget for_walk(const Realm& realm) { return Budget(realm.size() + 4096); }
    FileResult<void> spend(std::uint64_t units);

private:
    std::uint64_t left_;
};

namespace spec {
FileResult<Spec> parse(const SharedRealm& realm, RealmRef spec_ref, Budget& budget);
} // namespace spec

} // namespace dornlet
