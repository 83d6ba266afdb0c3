/*
 * Decodes an array's node as short strings and returns the names in slot order, stopping at the
 * first error.
 */
#include "dornlet/array/short_names.hpp"

#include "dornlet/array/array_string_short.hpp"

namespace dornlet {

FileResult<std::vector<std::string>> read_short_names(const Array& array, Budget& budget) {
    // Spent before the reserve, so a size the budget refuses never causes an allocation.
    DORNLET_CHECK(budget.spend(array.size()));
    const ArrayStringShort leaf{array.node()};
    std::vector<std::string> names;
    names.reserve(leaf.count());
    for (std::uint64_t i = 0; i < leaf.count(); ++i) {
        DORNLET_TRY(auto name, leaf.get(i));
        names.push_back(name.value_or(std::string()));
    }
    return names;
}

} // namespace dornlet
