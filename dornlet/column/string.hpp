#pragma once
// A legacy string column: its root is the only string leaf, or the inner root of a B+tree over
// string leaves of any of the three encodings.

#include "dornlet/column/column.hpp"

namespace dornlet {

class StringColumn final : public Column {
public:
    static FileResult<std::shared_ptr<const Column>> make(const SharedRealm& realm, RealmRef data_ref,
                                                          std::optional<RealmRef> index_ref, ColumnAttributes attributes,
                                                          std::string name);

    std::string debug() const override;
    FileResult<Value> get(std::uint64_t row) const override;
    FileResult<bool> is_null(std::uint64_t row) const override;
    FileResult<std::uint64_t> count() const override;
    bool is_nullable() const override { return attributes_.nullable(); }
    bool is_indexed() const override { return attributes_.indexed(); }
    ReaderResult<std::optional<std::uint64_t>> find_first(const Value& value) const override {
        return column::find_in(index_, name_, value);
    }
    std::optional<std::string> name() const override { return name_; }

private:
    StringColumn(std::string name, Array root, std::optional<Index> index, ColumnAttributes attributes)
        : name_(std::move(name)), root_(std::move(root)), index_(std::move(index)), attributes_(attributes) {}
    std::string name_;
    Array root_;
    std::optional<Index> index_;
    ColumnAttributes attributes_;
};

} // namespace dornlet
