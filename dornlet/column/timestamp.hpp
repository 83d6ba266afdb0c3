/*
 * Presents two parallel trees as one column of timestamps. Both trees are addressed by the same
 * row number; nullness and row count come from the seconds tree alone, the nanoseconds tree being
 * read only when a value is fetched. Searches go to the optional index and touch neither tree.
 */
#pragma once
// A legacy timestamp column: seconds since 1970 (null marks a null timestamp) and nanoseconds,
// each in a tree of its own.

#include "dornlet/column/column.hpp"

namespace dornlet {

class TimestampColumn final : public Column {
public:
    static FileResult<std::shared_ptr<const Column>> make(const SharedRealm& realm, RealmRef data_ref,
                                                          std::optional<RealmRef> index_ref, ColumnAttributes attributes,
                                                          std::string name);

    std::string debug() const override;
    FileResult<Value> get(std::uint64_t row) const override;
    // get can also return none where this says false, when the stored parts form no representable
    // time.
    FileResult<bool> is_null(std::uint64_t row) const override { return seconds_.is_null(row); }
    FileResult<std::uint64_t> count() const override { return seconds_.count(); }
    bool is_nullable() const override { return attributes_.nullable(); }
    bool is_indexed() const override { return attributes_.indexed(); }
    ReaderResult<std::optional<std::uint64_t>> find_first(const Value& value) const override {
        return column::find_in(index_, name_, value);
    }
    std::optional<std::string> name() const override { return name_; }

private:
    TimestampColumn(std::string name, BpTree<element::NullableInt> seconds, BpTree<element::Int> nanoseconds,
                    std::optional<Index> index, ColumnAttributes attributes)
        : name_(std::move(name)), seconds_(std::move(seconds)), nanoseconds_(std::move(nanoseconds)), index_(std::move(index)),
          attributes_(attributes) {}
    std::string name_;
    BpTree<element::NullableInt> seconds_;
    // Not nullable: a null row is marked in seconds_ only.
    BpTree<element::Int> nanoseconds_;
    std::optional<Index> index_;
    ColumnAttributes attributes_;
};

} // namespace dornlet
