#pragma once
// A string leaf of any of the three encodings, chosen by its node header's flags, in the
// optional form (null stays none) or the plain form (null reads as the empty string).

#include "dornlet/array/array_string_short.hpp"
#include "dornlet/array/long_blobs_array.hpp"
#include "dornlet/array/small_blobs_array.hpp"

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace dornlet {

class StringArray {
public:
    enum class Form { Optional, Plain };
    using Leaf = std::variant<ArrayStringShort, SmallBlobsArray, LongBlobsArray>;

    StringArray(Leaf leaf, Form form) : leaf_(std::move(leaf)), form_(form) {}

    std::string debug() const;
    // In the plain form a null element is the empty string, never none.
    FileResult<std::optional<std::string>> get(std::uint64_t index) const;
    FileResult<std::vector<std::optional<std::string>>> all() const;
    bool is_null(std::uint64_t index) const;
    std::uint64_t count() const;

private:
    Leaf leaf_;
    Form form_;
};

namespace array_string {
FileResult<StringArray> get_inner(const NodeHeader& header, SharedRealm realm, RealmRef ref, StringArray::Form form);
} // namespace array_string

} // namespace dornlet
