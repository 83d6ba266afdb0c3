/*
 * Decodes the elements of an integer array into tagged values, child nodes and child arrays, and
 * walks inner B+tree nodes from a root down to a leaf. The typed getters go through the size check
 * in the header and turn a stored 0 into an empty optional. The tree walk reads with get_direct
 * instead, which is bounded by the payload alone. A failed read at any step goes up to the caller
 * as an error.
 */
#include "dornlet/array/array.hpp"

#include "dornlet/utils.hpp"
#include "platform/sys/log.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace dornlet {
namespace {
constexpr std::string_view array_log_target = "dornlet::array";
// A well-formed tree is a handful of levels deep; a damaged one may loop back on itself.
constexpr int max_tree_depth = 64;
} // namespace

namespace detail {
std::unexpected<RealmFileError> element_outside(std::uint64_t index) {
    return invalid(fmt::format("element {} outside the array payload", index));
}
std::unexpected<RealmFileError> invalid_width(unsigned width) { return invalid(fmt::format("invalid width {}", width)); }
} // namespace detail

std::unexpected<RealmFileError> Array::out_of_bounds(std::uint64_t index) const {
    return invalid(fmt::format("Index out of bounds: {} >= {}", index, size()));
}

// The lowest bit separates the kinds: 7 is the tagged value 3, while 8 is the reference 8. Zero is
// tested first because it is even and would otherwise pass for a reference.
FileResult<std::optional<RefOrTaggedValue>> Array::get_ref_or_tagged_value(std::uint64_t index) const {
    DORNLET_TRY(auto v, checked(index));
    if (v == 0) return std::optional<RefOrTaggedValue>{};
    if (v & 1) return std::optional<RefOrTaggedValue>{{RefOrTaggedValue::Kind::TaggedValue, v >> 1}};
    return std::optional<RefOrTaggedValue>{{RefOrTaggedValue::Kind::Ref, v}};
}

FileResult<std::optional<RealmNode>> Array::get_node(std::uint64_t index) const {
    DORNLET_TRY(auto ref, get_ref(index));
    if (!ref) return std::optional<RealmNode>{};
    // The level test spares a hex dump of the whole payload when debug logging is off. The payload
    // shown is this array's own, not the child's.
    if (lumo::log::enabled(lumo::log::Level::Debug, array_log_target)) {
        lumo::log::debug(array_log_target, "get_node: offset={} payload=0x{}", ref->text(), utils::hex_lower(node_.payload_bytes()));
    }
    DORNLET_TRY(auto node, RealmNode::from_ref(node_.realm, *ref));
    return std::optional<RealmNode>{std::move(node)};
}

FileResult<std::optional<Array>> Array::get_array(std::uint64_t index) const {
    DORNLET_TRY(auto node, get_node(index));
    if (!node) return std::optional<Array>{};
    return std::optional<Array>{Array(std::move(*node))};
}

std::string Array::debug() const { return fmt::format("Array {{ node: {}, width: {} }}", node_.debug(), width_); }

namespace btree {

// Element 0 tells how the rows are split among the children, and the child references start at
// element 1.
FileResult<std::pair<RealmRef, std::uint64_t>> child_for_index(const Array& inner, std::uint64_t index) {
    DORNLET_TRY(auto e, inner.get_direct(inner.width(), 0));
    std::uint64_t k = 0, within = index;
    // An odd element 0 holds a fixed child size: 2001 means 1000 per child, so index 2500 goes to
    // child 2 at 500 within it.
    if (e & 1) {
        const std::uint64_t per_child = e >> 1;
        if (per_child == 0) return invalid("inner B+tree node with 0 elements per child");
        k = index / per_child;
        within = index % per_child;
    } else {
        DORNLET_TRY(auto offsets_ref, RealmRef::make(e));
        DORNLET_TRY(auto offsets, Array::from_ref(inner.node().realm, offsets_ref));
        // Upper bound: the first offset greater than index.
        std::uint64_t lo = 0, hi = offsets.size();
        while (lo < hi) {
            const std::uint64_t mid = lo + (hi - lo) / 2;
            DORNLET_TRY(auto v, offsets.get_direct(offsets.width(), mid));
            if (v <= index) lo = mid + 1;
            else hi = mid;
        }
        // With offsets {10, 25}, index 5 stays 5 in child 0, index 10 becomes 0 in child 1 and
        // index 30 becomes 5 in child 2.
        k = lo;
        if (k > 0) {
            DORNLET_TRY(auto before, offsets.get_direct(offsets.width(), k - 1));
            within = index - before;
        }
    }
    // Keeps k + 1 from wrapping to 0, which would read the split element as a child reference.
    if (k >= (std::uint64_t{1} << 32)) return invalid(fmt::format("child {} outside the inner node", k));
    DORNLET_TRY(auto child, inner.get_direct(inner.width(), k + 1));
    DORNLET_TRY(auto ref, RealmRef::make(child));
    return std::pair{ref, within};
}

// The root must be an inner node, since it is stepped through before any header is tested. The
// returned index is relative to the leaf, not to the root.
FileResult<std::pair<RealmRef, std::uint64_t>> find_leaf(const Array& root, std::uint64_t index) {
    Array current = root;
    std::uint64_t i = index;
    for (int depth = 0; depth < max_tree_depth; ++depth) {
        DORNLET_TRY(auto step, child_for_index(current, i));
        DORNLET_TRY(auto header, NodeHeader::parse(*current.node().realm, step.first));
        if (!header.is_inner_btree()) return step;
        DORNLET_TRY(auto next, Array::from_ref(current.node().realm, step.first));
        current = std::move(next);
        i = step.second;
    }
    return invalid(fmt::format("B+tree deeper than {} levels", max_tree_depth));
}

} // namespace btree
} // namespace dornlet
