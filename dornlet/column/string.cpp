/*
 * Opens a string column and reads its rows. A read starts at the root array; if that is an inner
 * B+tree node, the search for the leaf also turns the column row into a position within it. The
 * leaf's own header is then handed to the string decoder, and the text or null it returns becomes
 * a Value.
 */
#include "dornlet/column/string.hpp"

#include "dornlet/array/array_string.hpp"

namespace dornlet {

FileResult<std::shared_ptr<const Column>> StringColumn::make(const SharedRealm& realm, RealmRef data_ref,
                                                             std::optional<RealmRef> index_ref, ColumnAttributes attributes,
                                                             std::string name) {
    DORNLET_TRY(auto root, Array::from_ref(realm, data_ref));
    std::optional<Index> index;
    if (index_ref) {
        DORNLET_TRY(index, Index::from_ref(realm, *index_ref));
    }
    return std::shared_ptr<const Column>(new StringColumn(std::move(name), std::move(root), std::move(index), attributes));
}

std::string StringColumn::debug() const {
    return fmt::format("StringColumn {{ root: {}, index: {}, attributes: {}, name: \"{}\" }}", root_.debug(),
                       column::index_debug(index_), attributes_.debug(), name_);
}

FileResult<Value> StringColumn::get(std::uint64_t row) const {
    const SharedRealm& realm = root_.node().realm;
    RealmRef ref = root_.node().ref_;
    NodeHeader header = root_.node().header;
    std::uint64_t within = row;
    // When the root is itself the leaf, the row already is the position; otherwise the header must
    // be parsed again, since the root's describes an inner node.
    if (header.is_inner_btree()) {
        DORNLET_TRY(auto at, btree::find_leaf(root_, row));
        ref = at.first;
        within = at.second;
        DORNLET_TRY(header, NodeHeader::parse(*realm, ref));
    }
    const auto form = attributes_.nullable() ? StringArray::Form::Optional : StringArray::Form::Plain;
    DORNLET_TRY(auto leaf, array_string::get_inner(header, realm, ref, form));
    DORNLET_TRY(auto text, leaf.get(within));
    return text ? Value::string(std::move(*text)) : Value::none();
}

// A non-nullable column answers without reading anything, so the row number is not checked there;
// otherwise the whole string is read.
FileResult<bool> StringColumn::is_null(std::uint64_t row) const {
    if (!attributes_.nullable()) return false;
    DORNLET_TRY(auto value, get(row));
    return value.is_none();
}

FileResult<std::uint64_t> StringColumn::count() const {
    const NodeHeader& header = root_.node().header;
    if (header.is_inner_btree()) return bptree::inner_count(root_);
    // References with the context flag mean long blobs, references without it small blobs; without
    // references the root's size is the row count.
    if (header.has_refs() && header.context_flag()) {
        DORNLET_TRY(auto leaf, LongBlobsArray::from_ref_with_context(root_.node().realm, root_.node().ref_));
        return leaf.count();
    }
    if (header.has_refs()) {
        DORNLET_TRY(auto leaf, SmallBlobsArray::from_ref(root_.node().realm, root_.node().ref_));
        return leaf.count();
    }
    return root_.size();
}

} // namespace dornlet
