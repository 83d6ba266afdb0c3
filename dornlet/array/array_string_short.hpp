#pragma once
// Short strings in fixed-width slots; the last byte of a slot counts its padding.

#include "dornlet/realm.hpp"

#include <optional>
#include <string>

namespace dornlet {

struct ArrayStringShort {
    RealmNode node;

    std::uint64_t count() const { return node.header.size; }
    FileResult<std::optional<std::string>> get(std::uint64_t index) const { return get_static(node, index); }
    static FileResult<std::optional<std::string>> get_static(const RealmNode& node, std::uint64_t index);
    bool is_null_slot(std::uint64_t index) const;
    std::string debug() const { return "ArrayStringShort { node: " + node.debug() + " }"; }
};

} // namespace dornlet
