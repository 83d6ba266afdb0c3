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

namespace detail {
std::unexpected<RealmFileError> element_outside(std::uint64_t index);
std::unexpected<RealmFileError> invalid_width(unsigned width);
} // namespace detail

// Element `index` of a payload at `width` bits, unsigned. Defined here with the array reads
// below: a reader makes several for every cell it decodes.
inline FileResult<std::uint64_t> read_element(ByteSpan payload, unsigned width, std::uint64_t index) {
    switch (width) {
    case 0: return 0;
    case 1: case 2: case 4: {
        const std::uint64_t bit = index * width;  // index < 2^24 from any caller that checked size
        if (index > (std::uint64_t{1} << 60) || bit / 8 >= payload.size()) [[unlikely]] return detail::element_outside(index);
        return (payload[bit / 8] >> (bit % 8)) & ((1u << width) - 1);
    }
    case 8: case 16: case 32: case 64: {
        const std::uint64_t bytes = width / 8;
        if (index >= payload.size() / bytes) [[unlikely]] return detail::element_outside(index);
        const std::uint8_t* p = payload.data() + index * bytes;
        std::uint64_t v = 0;
        for (std::uint64_t i = bytes; i-- > 0;) v = v << 8 | p[i];
        return v;
    }
    default: return detail::invalid_width(width);
    }
}

class Array {
public:
    explicit Array(RealmNode node) : node_(std::move(node)), width_(node_.header.width()) {}
    static FileResult<Array> from_ref(SharedRealm realm, RealmRef ref) {
        auto node = RealmNode::from_ref(std::move(realm), ref);
        if (!node) [[unlikely]] return std::unexpected(std::move(node.error()));
        return Array(std::move(*node));
    }

    const RealmNode& node() const { return node_; }
    unsigned width() const { return width_; }
    std::uint64_t size() const { return node_.header.size; }

    // No comparison with size; the element only has to lie within the payload.
    FileResult<std::uint64_t> get_direct(unsigned, std::uint64_t index) const {
        return read_element(node_.payload_bytes(), width_, index);
    }
    FileResult<std::uint64_t> get(std::uint64_t index) const { return checked(index); }
    FileResult<std::optional<RealmRef>> get_ref(std::uint64_t index) const {
        auto v = checked(index);
        if (!v) [[unlikely]] return std::unexpected(std::move(v.error()));
        if (*v == 0) return std::optional<RealmRef>{};
        auto ref = RealmRef::make(*v);
        if (!ref) [[unlikely]] return std::unexpected(std::move(ref.error()));
        return std::optional<RealmRef>{*ref};
    }
    FileResult<std::optional<RefOrTaggedValue>> get_ref_or_tagged_value(std::uint64_t index) const;
    FileResult<std::optional<RealmNode>> get_node(std::uint64_t index) const;
    FileResult<std::optional<Array>> get_array(std::uint64_t index) const;

    std::string debug() const;

private:
    FileResult<std::uint64_t> checked(std::uint64_t index) const {
        if (index >= size()) [[unlikely]] return out_of_bounds(index);
        return get_direct(width_, index);
    }
    std::unexpected<RealmFileError> out_of_bounds(std::uint64_t index) const;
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
