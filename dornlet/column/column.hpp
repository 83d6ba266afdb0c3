/*
 * Reads a row by asking a B+tree for a typed element and passing it to the overload for that
 * element's type, which wraps it as a Value. Construction goes through a factory that opens the
 * tree first and then, if a reference was given, the index; a failure in either returns the error
 * and no column. Searches bypass the tree and use the index alone.
 */
#pragma once
// The columns of a legacy table: their attribute bits, and the generic column over one B+tree
// of any element type, which turns the tree's elements into values.

#include "dornlet/column/bptree.hpp"
#include "dornlet/index.hpp"
#include "dornlet/value.hpp"

#include <fmt/format.h>

#include <memory>
#include <optional>
#include <string>

namespace dornlet {

// Each flag tests one bit of `bits`, so 17 (16 + 1) reads as nullable and indexed. Bits above the
// fifth are kept but read by no flag here.
struct ColumnAttributes {
    std::uint64_t bits = 0;
    bool indexed() const { return bits & 1; }
    bool unique() const { return bits & 2; }
    bool reserved() const { return bits & 4; }
    bool strong_links() const { return bits & 8; }
    bool nullable() const { return bits & 16; }
    // Only the flags that are set: "ColumnAttributes { indexed: true, nullable: true }".
    std::string debug() const;
};

namespace column {

inline Value to_value(bool v) { return Value::boolean(v); }
inline Value to_value(std::int64_t v) { return Value::integer(v); }
inline Value to_value(float v) { return Value::float32(v); }
inline Value to_value(double v) { return Value::float64(v); }
inline Value to_value(std::vector<Link> v) { return Value::link_list(std::move(v)); }
inline Value to_value(Link v) { return Value::link(v); }
inline Value to_value(Backlink v) { return Value::backlink(std::move(v)); }
// The rows move into a shared const vector, so copies of the SubTable share one row set instead of
// duplicating it.
inline Value to_value(std::vector<Row> rows) {
    return Value{Value::Kind::Table, SubTable{std::make_shared<const std::vector<Row>>(std::move(rows))}};
}
// An empty optional becomes the none value; a filled one is unwrapped and sent to the overload for
// T. Those overloads must be declared above this template: for a type such as std::int64_t,
// argument-dependent lookup would not find one added below it.
template <class T>
Value to_value(std::optional<T> v) {
    return v ? to_value(std::move(*v)) : Value::none();
}

std::string name_debug(const std::optional<std::string>& name);
std::string index_debug(const std::optional<Index>& index);

// Every column kind answers a search through its index, and only through it.
ReaderResult<std::optional<std::uint64_t>> find_in(const std::optional<Index>& index, const std::optional<std::string>& name,
                                                   const Value& value);

} // namespace column

template <class E>
class ColumnImpl final : public Column {
public:
    using Context = typename E::Context;

    static FileResult<std::shared_ptr<const Column>> make(const SharedRealm& realm, RealmRef data_ref,
                                                          std::optional<RealmRef> index_ref, ColumnAttributes attributes,
                                                          std::optional<std::string> name, Context context = {}) {
        DORNLET_TRY(auto tree, BpTree<E>::from_ref(realm, data_ref, std::move(context)));
        std::optional<Index> index;
        if (index_ref) {
            DORNLET_TRY(index, Index::from_ref(realm, *index_ref));
        }
        // The constructor is private, which rules out std::make_shared, hence the plain new.
        return std::shared_ptr<const Column>(new ColumnImpl(std::move(name), std::move(tree), std::move(index), attributes));
    }

    std::string debug() const override {
        return fmt::format("ColumnImpl {{ tree: {}, attributes: {}, name: {} }}", tree_.debug(), attributes_.debug(),
                           column::name_debug(name_));
    }
    FileResult<Value> get(std::uint64_t row) const override {
        DORNLET_TRY(auto v, tree_.get(row));
        return column::to_value(std::move(v));
    }
    // Asks the tree about this row, whereas is_nullable reports the column's attribute bit.
    FileResult<bool> is_null(std::uint64_t row) const override { return tree_.is_null(row); }
    FileResult<std::uint64_t> count() const override { return tree_.count(); }
    bool is_nullable() const override { return attributes_.nullable(); }
    // Reads the attribute bit; find_first depends instead on whether `make` received an index
    // reference.
    bool is_indexed() const override { return attributes_.indexed(); }
    ReaderResult<std::optional<std::uint64_t>> find_first(const Value& value) const override {
        return column::find_in(index_, name_, value);
    }
    std::optional<std::string> name() const override { return name_; }
    const BpTree<E>& tree() const { return tree_; }

private:
    ColumnImpl(std::optional<std::string> name, BpTree<E> tree, std::optional<Index> index, ColumnAttributes attributes)
        : name_(std::move(name)), tree_(std::move(tree)), index_(std::move(index)), attributes_(attributes) {}
    std::optional<std::string> name_;
    BpTree<E> tree_;
    std::optional<Index> index_;
    ColumnAttributes attributes_;
};

} // namespace dornlet
