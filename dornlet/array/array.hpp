#pragma once
// Integer arrays: equal-width unsigned elements packed into a node's payload. Elements are
// plain numbers, references to other nodes or tagged integers; inner B+tree nodes are arrays
// too.

#include "dornlet/realm.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace dornlet {

struct RefOrTaggedValue {
    enum class Kind { Ref, TaggedValue };
    Kind kind;
    std::uint64_t value;  // the stored reference, or the stored value shifted right by one
    bool is_ref() const { return kind == Kind::Ref; }
};

// Element `index` of a payload at `width` bits, unsigned.
FileResult<std::uint64_t> read_element(ByteSpan payload, unsigned width, std::uint64_t index);

class Array {
public:
    explicit Array(RealmNode node) : node_(std::move(node)), width_(node_.header.width()) {}
    static FileResult<Array> from_ref(SharedRealm realm, RealmRef ref);

    const RealmNode& node() const { return node_; }
    unsigned width() const { return width_; }
    std::uint64_t size() const { return node_.header.size; }

    // No comparison with size; the element only has to lie within the payload.
    FileResult<std::uint64_t> get_direct(unsigned width, std::uint64_t index) const;
    FileResult<std::uint64_t> get(std::uint64_t index) const;
    FileResult<std::optional<RealmRef>> get_ref(std::uint64_t index) const;
    FileResult<std::optional<RefOrTaggedValue>> get_ref_or_tagged_value(std::uint64_t index) const;
    FileResult<std::optional<RealmNode>> get_node(std::uint64_t index) const;
    FileResult<std::optional<Array>> get_array(std::uint64_t index) const;

    std::string debug() const;

private:
    FileResult<std::uint64_t> checked(std::uint64_t index) const;
    RealmNode node_;
    unsigned width_;
};

namespace btree {
// One step down an inner node: the child's reference and the index within it.
FileResult<std::pair<RealmRef, std::uint64_t>> child_for_index(const Array& inner, std::uint64_t index);
// Steps down from an inner root until a leaf is reached.
FileResult<std::pair<RealmRef, std::uint64_t>> find_leaf(const Array& root, std::uint64_t index);
} // namespace btree

} // namespace dornlet
