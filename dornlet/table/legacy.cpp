#include "dornlet/table/legacy.hpp"

#include "platform/sys/log.hpp"

namespace dornlet::table {
namespace {

FileResult<Array> top_entry(const Array& array, std::uint64_t entry, const char* what, std::uint64_t table_number) {
    DORNLET_TRY(auto node, array.get_array(entry));
    if (!node) return invalid(fmt::format("table {} has no {} array", table_number, what));
    return std::move(*node);
}

} // namespace

FileResult<Table> build_legacy(const Array& array, std::uint64_t table_number) {
    DORNLET_TRY(auto header_array, top_entry(array, 0, "header", table_number));
    DORNLET_TRY(auto data_array, top_entry(array, 1, "data", table_number));
    return build_from(header_array, data_array, table_number);
}

FileResult<Table> build_from(const Array& header_array, const Array& data_array, std::uint64_t table_number) {
    Budget budget = Budget::for_file(*header_array.node().realm);
    return build_from(header_array, data_array, table_number, budget);
}

FileResult<Table> build_from(const Array& header_array, const Array& data_array, std::uint64_t table_number, Budget& budget) {
    DORNLET_TRY(auto header, header::build(header_array, data_array, budget));
    Table table(Table::Legacy{std::move(header), header_array.node().realm}, table_number);
    if (lumo::log::enabled(lumo::log::Level::Debug, table_log_target)) lumo::log::debug(table_log_target, "data: {}", table.debug());
    return table;
}

} // namespace dornlet::table
