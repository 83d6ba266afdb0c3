/*
 * Reads a table's column list, which the file keeps as parallel arrays, into one SpecColumn per
 * column. parse opens the spec's slots as far as the spec has them, then joins names and keys by
 * position. The elements it reads are charged to a Budget that the caller passes in and that goes
 * on shrinking over several calls.
 */
#include "dornlet/cluster/spec.hpp"

#include "dornlet/array/array.hpp"
#include "dornlet/array/array_string_short.hpp"
#include "dornlet/utils.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace dornlet {
namespace {

FileResult<Array> spec_slot(const Array& spec, std::uint64_t slot) {
    DORNLET_TRY(auto array, spec.get_array(slot));
    if (!array) return invalid(fmt::format("spec at {} holds no array in slot {}", spec.node().ref_.text(), slot));
    return std::move(*array);
}

FileResult<std::vector<std::uint64_t>> all_elements(const Array& array, Budget& budget) {
    // Paying before the reserve keeps a false element count from causing a huge allocation.
    DORNLET_CHECK(budget.spend(array.size()));
    std::vector<std::uint64_t> out;
    out.reserve(array.size());
    for (std::uint64_t i = 0; i < array.size(); ++i) {
        DORNLET_TRY(auto v, array.get(i));
        out.push_back(v);
    }
    return out;
}

} // namespace

FileResult<void> Budget::spend(std::uint64_t units) {
    // Comparing first keeps the balance from wrapping below zero. A refused charge leaves it as it
    // was.
    if (units > left_) return invalid("file structure is larger than the file could hold");
    left_ -= units;
    return {};
}

std::string ColKey::debug() const { return fmt::format("ColKey {{ value: {} }}", value); }

std::string SpecColumn::debug() const {
    return fmt::format("SpecColumn {{ name: {}, col_key: {} }}", name ? "Some(\"" + *name + "\")" : std::string("None"),
                       col_key.debug());
}

std::string Spec::debug() const {
    std::vector<std::string> parts;
    for (const auto& c : columns) parts.push_back(c.debug());
    return fmt::format("Spec {{ columns: [{}] }}", fmt::join(parts, ", "));
}

namespace spec {

FileResult<Spec> parse(const SharedRealm& realm, RealmRef spec_ref, Budget& budget) {
    DORNLET_TRY(auto spec, Array::from_ref(realm, spec_ref));
    // The slot count decides what is read: types from slot 0, names from slot 1, keys from slot 5.
    // A slot that is within the count but empty is an error.
    const std::uint64_t n = spec.size();
    std::vector<std::uint64_t> types, attributes, keys;
    std::vector<std::optional<std::string>> names;
    if (n >= 1) {
        DORNLET_TRY(auto array, spec_slot(spec, 0));
        DORNLET_TRY(types, all_elements(array, budget));
    }
    if (n >= 2) {
        DORNLET_TRY(auto array, spec_slot(spec, 1));
        // The charge uses the raw slot count and comes before the names are decoded or room for
        // them is reserved.
        DORNLET_CHECK(budget.spend(array.size()));
        const ArrayStringShort strings{array.node()};
        names.reserve(strings.count());
        for (std::uint64_t i = 0; i < strings.count(); ++i) {
            DORNLET_TRY(auto name, strings.get(i));
            names.push_back(std::move(name));
        }
    }
    if (n >= 3) {
        DORNLET_TRY(auto array, spec_slot(spec, 2));
        DORNLET_TRY(attributes, all_elements(array, budget));
    }
    if (n >= 6) {
        DORNLET_TRY(auto array, spec_slot(spec, 5));
        DORNLET_TRY(keys, all_elements(array, budget));
    }
    // The longest array sets the column count, so a shorter one shows up as a gap. With 3 types, 2
    // names and 3 keys the third column has no name; with 3 types and 2 keys the loop fails at
    // column 2.
    const std::size_t count = std::max({types.size(), names.size(), keys.size()});
    Spec out;
    out.columns.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        SpecColumn column;
        // Every column of this format has its key; a zero key names index 0 with no flags, which
        // only the first column can be. A spec without them costs nothing to store, so a
        // damaged one could claim millions of columns.
        if (i >= keys.size() || (keys[i] == 0 && i > 0)) {
            return invalid(fmt::format("spec at {} has no column key for column {}", spec_ref.text(), i));
        }
        column.col_key.value = keys[i];
        if (i < names.size()) column.name = names[i];
        out.columns.push_back(std::move(column));
    }
    return out;
}

} // namespace spec
} // namespace dornlet
