#pragma once
// The B+tree a legacy column keeps its values in, for each of its element types: the root node
// (a leaf, or an inner node over further inner nodes and leaves), the element type's view of a
// leaf, and what the element type needs besides the node to turn a slot into a value.

#include "dornlet/array/array.hpp"
#include "dornlet/array/scalar_array.hpp"
#include "dornlet/value.hpp"

#include <fmt/format.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dornlet {

struct NoContext {
    std::string debug() const { return "()"; }
};

struct LinkColumnContext {
    std::uint64_t target_table_index = 0;
    std::string debug() const { return fmt::format("LinkColumnContext {{ target_table_index: {} }}", target_table_index); }
};

struct LinkListColumnContext {
    std::uint64_t target_table_index = 0;
    std::string debug() const { return fmt::format("LinkListColumnContext {{ target_table_index: {} }}", target_table_index); }
};

struct BacklinkContext {
    std::uint64_t target_table_number = 0;
    std::uint64_t target_table_column_number = 0;
    std::string debug() const {
        return fmt::format("BacklinkContext {{ target_table_number: {}, target_table_column_number: {} }}", target_table_number,
                           target_table_column_number);
    }
};

struct SubtableContext {
    RealmRef header_ref;
    std::string debug() const { return fmt::format("SubtableContext {{ header_ref: {} }}", header_ref.text()); }
};

// Leaf views of the element types that carry their context.
struct LinkLeaf {
    Array array;
    std::uint64_t target_table_index = 0;
};

struct BacklinkLeaf {
    Array array;
    BacklinkContext context;
};

struct SubtableLeaf {
    Array array;
    Array header;  // the sub-table's own header array
};

namespace bptree {
// Element count of an inner root: its last element, a tagged total.
FileResult<std::uint64_t> inner_count(const Array& root);
// Integer slots are two's complement at widths of 8 bits and more, sign-extended from 8, 16 and
// 32 bits: the database engine packs a negative value into the narrowest width that holds it,
// and osu!lazer stores some (-1 for an online id it does not have), which an unsigned read
// would turn into 255, 65535 or 4294967295.
FileResult<std::int64_t> signed_slot(const Array& leaf, std::uint64_t slot);
} // namespace bptree

// The element types. Each names its context, its leaf view and what `get` gives; `null_slot`
// says that slot 0 of a leaf holds the null value and element i sits in slot i + 1.
namespace element {

struct NullableBool {
    using Context = NoContext;
    using Leaf = RealmNode;
    using Result = std::optional<bool>;
    static constexpr bool null_slot = true;
    static FileResult<Leaf> leaf(const SharedRealm& realm, RealmRef ref, const Context&);
    static FileResult<Result> get(const Leaf& leaf, std::uint64_t index);
    static FileResult<bool> is_null(const Leaf& leaf, std::uint64_t index);
};

struct NullableInt {
    using Context = NoContext;
    using Leaf = Array;
    using Result = std::optional<std::int64_t>;
    static constexpr bool null_slot = true;
    static FileResult<Leaf> leaf(const SharedRealm& realm, RealmRef ref, const Context&);
    static FileResult<Result> get(const Leaf& leaf, std::uint64_t index);
    static FileResult<bool> is_null(const Leaf& leaf, std::uint64_t index);
};

struct Bool {
    using Context = NoContext;
    using Leaf = RealmNode;
    using Result = bool;
    static constexpr bool null_slot = false;
    static FileResult<Leaf> leaf(const SharedRealm& realm, RealmRef ref, const Context&);
    static FileResult<Result> get(const Leaf& leaf, std::uint64_t index);
    static FileResult<bool> is_null(const Leaf&, std::uint64_t) { return false; }
};

struct Int {
    using Context = NoContext;
    using Leaf = Array;
    using Result = std::int64_t;
    static constexpr bool null_slot = false;
    static FileResult<Leaf> leaf(const SharedRealm& realm, RealmRef ref, const Context&);
    static FileResult<Result> get(const Leaf& leaf, std::uint64_t index) { return bptree::signed_slot(leaf, index); }
    static FileResult<bool> is_null(const Leaf&, std::uint64_t) { return false; }
};

struct Float {
    using Context = NoContext;
    using Leaf = ScalarArray<float>;
    using Result = float;
    static constexpr bool null_slot = false;
    static FileResult<Leaf> leaf(const SharedRealm& realm, RealmRef ref, const Context&);
    static FileResult<Result> get(const Leaf& leaf, std::uint64_t index) { return leaf.get(index); }
    static FileResult<bool> is_null(const Leaf&, std::uint64_t) { return false; }
};

struct Double {
    using Context = NoContext;
    using Leaf = ScalarArray<double>;
    using Result = double;
    static constexpr bool null_slot = false;
    static FileResult<Leaf> leaf(const SharedRealm& realm, RealmRef ref, const Context&);
    static FileResult<Result> get(const Leaf& leaf, std::uint64_t index) { return leaf.get(index); }
    static FileResult<bool> is_null(const Leaf&, std::uint64_t) { return false; }
};

struct LinkElement {
    using Context = LinkColumnContext;
    using Leaf = LinkLeaf;
    using Result = std::optional<Link>;
    static constexpr bool null_slot = false;
    static FileResult<Leaf> leaf(const SharedRealm& realm, RealmRef ref, const Context& context);
    static FileResult<Result> get(const Leaf& leaf, std::uint64_t index);
    static FileResult<bool> is_null(const Leaf& leaf, std::uint64_t index);
};

struct LinkList {
    using Context = LinkListColumnContext;
    using Leaf = LinkLeaf;
    using Result = std::vector<Link>;
    static constexpr bool null_slot = false;
    static FileResult<Leaf> leaf(const SharedRealm& realm, RealmRef ref, const Context& context);
    static FileResult<Result> get(const Leaf& leaf, std::uint64_t index);
    static FileResult<bool> is_null(const Leaf&, std::uint64_t) { return false; }
};

struct BacklinkElement {
    using Context = BacklinkContext;
    using Leaf = BacklinkLeaf;
    using Result = std::optional<Backlink>;
    static constexpr bool null_slot = false;
    static FileResult<Leaf> leaf(const SharedRealm& realm, RealmRef ref, const Context& context);
    static FileResult<Result> get(const Leaf& leaf, std::uint64_t index);
    static FileResult<bool> is_null(const Leaf&, std::uint64_t) { return false; }
};

struct Subtable {
    using Context = SubtableContext;
    using Leaf = SubtableLeaf;
    using Result = std::optional<std::vector<Row>>;
    static constexpr bool null_slot = false;
    static FileResult<Leaf> leaf(const SharedRealm& realm, RealmRef ref, const Context& context);
    static FileResult<Result> get(const Leaf& leaf, std::uint64_t index);
    static FileResult<bool> is_null(const Leaf& leaf, std::uint64_t index);
};

} // namespace element

template <class E>
class BpTree {
public:
    using Context = typename E::Context;
    using Result = typename E::Result;

    static FileResult<BpTree> from_ref(const SharedRealm& realm, RealmRef ref, Context context) {
        DORNLET_TRY(auto root, Array::from_ref(realm, ref));
        DORNLET_TRY(auto leaf, E::leaf(realm, ref, context));
        return BpTree(std::move(root), std::move(leaf), std::move(context));
    }

    bool root_is_leaf() const { return !root_.node().header.is_inner_btree(); }

    FileResult<Array> root_as_node() const {
        if (root_is_leaf()) return invalid("Root is not a B+Tree node");
        return root_;
    }

    FileResult<std::uint64_t> count() const {
        if (!root_is_leaf()) return bptree::inner_count(root_);
        const std::uint64_t size = root_.size();
        if constexpr (E::null_slot) return size == 0 ? 0 : size - 1;
        return size;
    }

    // Nothing is kept between calls: a tree with an inner root is descended on every read.
    FileResult<Result> get(std::uint64_t index) const {
        if (root_is_leaf()) return E::get(root_leaf_, index);
        DORNLET_TRY(auto at, btree::find_leaf(root_, index));
        DORNLET_TRY(auto leaf, E::leaf(root_.node().realm, at.first, context_));
        return E::get(leaf, at.second);
    }

    FileResult<bool> is_null(std::uint64_t index) const {
        RealmRef ref = root_.node().ref_;
        std::uint64_t within = index;
        if (!root_is_leaf()) {
            DORNLET_TRY(auto at, btree::find_leaf(root_, index));
            ref = at.first;
            within = at.second;
        }
        DORNLET_TRY(auto leaf, E::leaf(root_.node().realm, ref, context_));
        return E::is_null(leaf, within);
    }

    const Array& root() const { return root_; }
    const Context& context() const { return context_; }
    std::string debug() const { return fmt::format("BpTree {{ root: {}, context: {} }}", root_.debug(), context_.debug()); }

private:
    BpTree(Array root, typename E::Leaf leaf, Context context)
        : root_(std::move(root)), root_leaf_(std::move(leaf)), context_(std::move(context)) {}
    Array root_;
    typename E::Leaf root_leaf_;
    Context context_;
};

} // namespace dornlet
