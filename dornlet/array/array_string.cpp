/*
 * Reads strings from a leaf held in one of three encodings: short slots decode straight to text,
 * while small and long blobs come back as bytes and are converted here. get_inner picks the
 * encoding from the header's flags. The form passed to it decides whether a null is kept or
 * replaced by an empty string.
 */
#include "dornlet/array/array_string.hpp"

#include "dornlet/utils.hpp"

namespace dornlet {

std::string StringArray::debug() const {
    return std::visit([](const auto& leaf) { return leaf.debug(); }, leaf_);
}

FileResult<std::optional<std::string>> StringArray::get(std::uint64_t index) const {
    std::optional<std::string> text;
    if (auto* s = std::get_if<ArrayStringShort>(&leaf_)) {
        DORNLET_TRY(text, s->get(index));
    } else {
        std::optional<Bytes> blob;
        if (auto* small = std::get_if<SmallBlobsArray>(&leaf_)) {
            DORNLET_TRY(blob, small->get(index));
        } else {
            DORNLET_TRY(blob, std::get<LongBlobsArray>(leaf_).get(index));
        }
        if (blob) {
            DORNLET_TRY(auto bytes, utils::string_from_blob(*blob));
            text = std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        }
    }
    // Runs after all three encodings, so the plain form treats a null the same way whichever leaf
    // it came from.
    if (!text && form_ == Form::Plain) text = std::string();
    return text;
}

FileResult<std::vector<std::optional<std::string>>> StringArray::all() const {
    std::vector<std::optional<std::string>> out;
    for (std::uint64_t i = 0; i < count(); ++i) {
        DORNLET_TRY(auto text, get(i));
        out.push_back(std::move(text));
    }
    return out;
}

// A short slot counts as null in the optional form only, while the blob leaves report their own
// nulls in either form.
bool StringArray::is_null(std::uint64_t index) const {
    if (auto* s = std::get_if<ArrayStringShort>(&leaf_)) return form_ == Form::Optional && s->is_null_slot(index);
    return std::visit([&](const auto& leaf) {
        // The visitor is instantiated for the short leaf too, which has no is_null; this branch
        // lets it compile and is not reached, as that leaf returned above.
        if constexpr (std::is_same_v<std::decay_t<decltype(leaf)>, ArrayStringShort>) return false;
        else return leaf.is_null(index);
    }, leaf_);
}

std::uint64_t StringArray::count() const {
    return std::visit([](const auto& leaf) { return leaf.count(); }, leaf_);
}

namespace array_string {

// The header must belong to the node at ref, because it alone selects the leaf type: no references
// means short strings, references with the context flag long blobs, and references without it
// small blobs.
FileResult<StringArray> get_inner(const NodeHeader& header, SharedRealm realm, RealmRef ref, StringArray::Form form) {
    if (!header.has_refs()) {
        DORNLET_TRY(auto node, RealmNode::from_ref(std::move(realm), ref));
        return StringArray(ArrayStringShort{std::move(node)}, form);
    }
    if (header.context_flag()) {
        DORNLET_TRY(auto leaf, LongBlobsArray::from_ref_with_context(std::move(realm), ref));
        return StringArray(std::move(leaf), form);
    }
    DORNLET_TRY(auto leaf, SmallBlobsArray::from_ref(std::move(realm), ref));
    return StringArray(std::move(leaf), form);
}

} // namespace array_string
} // namespace dornlet
