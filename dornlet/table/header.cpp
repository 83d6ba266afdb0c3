#include "dornlet/table/header.hpp"

#include "dornlet/array/short_names.hpp"
#include "dornlet/column/string.hpp"
#include "dornlet/column/timestamp.hpp"
#include "dornlet/utils.hpp"
#include "platform/sys/log.hpp"

#include <fmt/format.h>

namespace dornlet {
namespace {

constexpr std::string_view header_log_target = "dornlet::table::header";

std::string type_name(ColumnType t) { return std::string(*column_type_name(static_cast<std::uint64_t>(t))); }

FileResult<Array> required_entry(const Array& header, std::uint64_t entry, const char* what) {
    DORNLET_TRY(auto array, header.get_array(entry));
    if (!array) return invalid(fmt::format("table header at {} holds no {}", header.node().ref_.text(), what));
    return std::move(*array);
}

FileResult<RealmRef> data_slot(const Array& data, std::uint64_t slot, const char* what, std::size_t column) {
    DORNLET_TRY(auto ref, data.get_ref(slot));
    if (!ref) return invalid(fmt::format("failed to find {} entry for column {}", what, column));
    return *ref;
}

FileResult<std::uint64_t> tagged_entry(const Array& sub_spec, std::uint64_t at) {
    DORNLET_TRY(auto entry, sub_spec.get_ref_or_tagged_value(at));
    if (!entry || entry->is_ref()) return invalid("Expected tagged integer for link column");
    return entry->value;
}

FileResult<const Array*> sub_spec_for(const std::optional<Array>& sub_spec, const char* kind) {
    if (!sub_spec) return invalid(fmt::format("Expected sub-spec array for {} column", kind));
    return &*sub_spec;
}

class Names {
public:
    explicit Names(const std::vector<std::string>& names) : names_(names) {}
    FileResult<std::string> next(std::size_t column) {
        if (next_ >= names_.size()) return invalid(fmt::format("no name left for column {}", column));
        return names_[next_++];
    }

private:
    const std::vector<std::string>& names_;
    std::size_t next_ = 0;
};

} // namespace

std::string TableHeader::debug() const {
    std::vector<std::string> parts;
    parts.reserve(columns.size());
    for (const auto& c : columns) parts.push_back(c->debug());
    return fmt::format("TableHeader {{ columns: [{}] }}", fmt::join(parts, ", "));
}

namespace table::header {

FileResult<TableHeader> build(const Array& header_array, const Array& data_array) {
    Budget budget = Budget::for_file(*header_array.node().realm);
    return build(header_array, data_array, budget);
}

FileResult<TableHeader> build(const Array& header_array, const Array& data_array, Budget& budget) {
    const bool info = lumo::log::enabled(lumo::log::Level::Info, header_log_target);

    DORNLET_TRY(auto types_array, required_entry(header_array, 0, "column types"));
    DORNLET_CHECK(budget.spend(types_array.size()));
    std::vector<ColumnType> types;
    types.reserve(types_array.size());
    for (std::uint64_t i = 0; i < types_array.size(); ++i) {
        DORNLET_TRY(auto code, types_array.get(i));
        if (code > 14) return invalid(fmt::format("unknown column type {} for column {}", code, i));
        types.push_back(static_cast<ColumnType>(code));
    }
    if (info) {
        std::vector<std::string> parts;
        for (auto t : types) parts.push_back(type_name(t));
        lumo::log::info(header_log_target, "column_types: [{}]", fmt::join(parts, ", "));
    }

    DORNLET_TRY(auto names_array, required_entry(header_array, 1, "column names"));
    DORNLET_TRY(auto names, read_short_names(names_array, budget));
    if (info) {
        std::vector<std::string> parts;
        for (const auto& n : names) parts.push_back(utils::debug_quoted(n));
        lumo::log::info(header_log_target, "column_names: [{}]", fmt::join(parts, ", "));
    }

    DORNLET_TRY(auto attributes_array, required_entry(header_array, 2, "column attributes"));
    DORNLET_CHECK(budget.spend(attributes_array.size()));
    std::vector<ColumnAttributes> attributes;
    attributes.reserve(attributes_array.size());
    for (std::uint64_t i = 0; i < attributes_array.size(); ++i) {
        DORNLET_TRY(auto bits, attributes_array.get(i));
        attributes.push_back(ColumnAttributes{bits});
    }
    if (info) {
        std::vector<std::string> parts;
        for (const auto& a : attributes) parts.push_back(a.debug());
        lumo::log::info(header_log_target, "column_attributes: [{}]", fmt::join(parts, ", "));
    }

    std::optional<Array> sub_spec;
    if (header_array.size() > 3) {
        DORNLET_TRY(sub_spec, header_array.get_array(3));
    }
    return from_parts(data_array, types, names, attributes, sub_spec);
}

FileResult<TableHeader> from_parts(const Array& data_array, const std::vector<ColumnType>& column_types,
                                   const std::vector<std::string>& column_names,
                                   const std::vector<ColumnAttributes>& column_attributes,
                                   const std::optional<Array>& sub_spec_array) {
    if (column_types.size() != column_attributes.size()) {
        return invalid("number of column types and column attributes should match");
    }
    const SharedRealm& realm = data_array.node().realm;
    TableHeader header;
    header.columns.reserve(column_types.size());
    header.types = column_types;
    Names names(column_names);
    std::uint64_t data_index = 0, sub_spec_index = 0;
    for (std::size_t i = 0; i < column_types.size(); ++i) {
        const ColumnType type = column_types[i];
        const ColumnAttributes a = column_attributes[i];
        DORNLET_TRY(auto data_ref, data_slot(data_array, data_index, "data", i));
        if (lumo::log::enabled(lumo::log::Level::Debug, header_log_target)) {
            lumo::log::debug(header_log_target, "column type {}: {} has data array index {} with ref {}", i, type_name(type),
                             data_index, data_ref.text());
        }
        std::optional<RealmRef> index_ref;
        if (a.indexed()) {
            DORNLET_TRY(index_ref, data_slot(data_array, data_index + 1, "index", i));
        }
        std::shared_ptr<const Column> column;
        std::uint64_t sub_spec_used = 0;
        switch (type) {
        case ColumnType::Int: {
            DORNLET_TRY(auto name, names.next(i));
            if (a.nullable()) {
                DORNLET_TRY(column, ColumnImpl<element::NullableInt>::make(realm, data_ref, index_ref, a, std::move(name)));
            } else {
                DORNLET_TRY(column, ColumnImpl<element::Int>::make(realm, data_ref, index_ref, a, std::move(name)));
            }
            break;
        }
        case ColumnType::Bool: {
            DORNLET_TRY(auto name, names.next(i));
            if (a.nullable()) {
                DORNLET_TRY(column, ColumnImpl<element::NullableBool>::make(realm, data_ref, index_ref, a, std::move(name)));
            } else {
                DORNLET_TRY(column, ColumnImpl<element::Bool>::make(realm, data_ref, index_ref, a, std::move(name)));
            }
            break;
        }
        case ColumnType::String: {
            DORNLET_TRY(auto name, names.next(i));
            DORNLET_TRY(column, StringColumn::make(realm, data_ref, index_ref, a, std::move(name)));
            break;
        }
        case ColumnType::Timestamp: {
            DORNLET_TRY(auto name, names.next(i));
            DORNLET_TRY(column, TimestampColumn::make(realm, data_ref, index_ref, a, std::move(name)));
            break;
        }
        case ColumnType::Float: {
            DORNLET_TRY(auto name, names.next(i));
            DORNLET_TRY(column, ColumnImpl<element::Float>::make(realm, data_ref, std::nullopt, a, std::move(name)));
            break;
        }
        case ColumnType::Double: {
            DORNLET_TRY(auto name, names.next(i));
            DORNLET_TRY(column, ColumnImpl<element::Double>::make(realm, data_ref, std::nullopt, a, std::move(name)));
            break;
        }
        case ColumnType::Table: {
            DORNLET_TRY(auto sub_spec, sub_spec_for(sub_spec_array, "table"));
            DORNLET_TRY(auto header_ref, sub_spec->get_ref(sub_spec_index));
            if (!header_ref) return invalid(fmt::format("sub-table column {} has no header", i));
            DORNLET_TRY(auto name, names.next(i));
            DORNLET_TRY(column, ColumnImpl<element::Subtable>::make(realm, data_ref, std::nullopt, a, std::move(name),
                                                                    SubtableContext{*header_ref}));
            sub_spec_used = 1;
            break;
        }
        case ColumnType::Link:
        case ColumnType::LinkList: {
            DORNLET_TRY(auto sub_spec, sub_spec_for(sub_spec_array, "link"));
            DORNLET_TRY(auto target_table, tagged_entry(*sub_spec, sub_spec_index));
            DORNLET_TRY(auto name, names.next(i));
            if (type == ColumnType::Link) {
                DORNLET_TRY(column, ColumnImpl<element::LinkElement>::make(realm, data_ref, std::nullopt, a, std::move(name),
                                                                           LinkColumnContext{target_table}));
            } else {
                DORNLET_TRY(column, ColumnImpl<element::LinkList>::make(realm, data_ref, std::nullopt, a, std::move(name),
                                                                        LinkListColumnContext{target_table}));
            }
            sub_spec_used = 1;
            break;
        }
        case ColumnType::BackLink: {
            DORNLET_TRY(auto sub_spec, sub_spec_for(sub_spec_array, "backlink"));
            DORNLET_TRY(auto origin_table, tagged_entry(*sub_spec, sub_spec_index));
            DORNLET_TRY(auto origin_column, tagged_entry(*sub_spec, sub_spec_index + 1));
            DORNLET_TRY(column, ColumnImpl<element::BacklinkElement>::make(realm, data_ref, std::nullopt, a, std::nullopt,
                                                                           BacklinkContext{origin_table, origin_column}));
            sub_spec_used = 2;
            break;
        }
        case ColumnType::OldStringEnum:
        case ColumnType::Binary:
        case ColumnType::OldMixed:
        case ColumnType::OldDateTime:
        case ColumnType::Reserved4:
            return unsupported(fmt::format("not yet implemented: Implement {} column creation", type_name(type)));
        }
        if (lumo::log::enabled(lumo::log::Level::Info, header_log_target)) {
            lumo::log::info(header_log_target, "Created column {}", column->debug());
        }
        if (auto name = column->name()) header.names.push_back(std::move(*name));
        header.columns.push_back(std::move(column));
        data_index += a.indexed() ? 2 : 1;
        sub_spec_index += sub_spec_used;
    }
    return header;
}

} // namespace table::header
} // namespace dornlet
