#include "src/lazer/lazer_db.hpp"

#include "src/lazer/row_values.hpp"

#include <fmt/format.h>

namespace lumo::lazer {

Result<void> load_table(LazerDb& db, std::uint64_t table_number) {
    if (db.cache.contains(table_number)) return {};
    auto table = db.group.get_table(table_number);
    if (!table) return fail(table.error().display());
    // A count that cannot be read leaves the whole read to report what is wrong with the table.
    if (auto count = table->row_count(); count && *count > whole_table_rows) {
        db.cache.emplace(table_number, LazerDb::BigTable{std::move(*table), {}});
        return {};
    }
    auto rows = table->get_rows();
    if (!rows) return fail(rows.error().display());
    db.cache.emplace(table_number, LazerDb::AllRows{std::move(*rows)});
    return {};
}

Result<std::vector<dornlet::Row>> table_rows(LazerDb& db, std::string_view table_name) {
    const auto& names = db.group.table_names;
    std::uint64_t number = 0;
    while (number < names.size() && names[number] != table_name) ++number;
    if (number == names.size()) return fail(fmt::format("数据库中没有 {} 表", table_name));
    if (auto loaded = load_table(db, number); !loaded) return std::unexpected(std::move(loaded.error()));
    const auto* all = std::get_if<LazerDb::AllRows>(&db.cache.at(number));
    if (all == nullptr) return fail(fmt::format("{} 行数过多，不支持整表载入", table_name));
    return all->rows;
}

Result<const dornlet::Row*> resolve_link(LazerDb& db, const dornlet::Link& link) {
    if (auto loaded = load_table(db, link.target_table_number); !loaded) return std::unexpected(std::move(loaded.error()));
    auto& entry = db.cache.at(link.target_table_number);
    if (const auto* all = std::get_if<LazerDb::AllRows>(&entry)) {
        if (link.row_number >= all->rows.size()) return nullptr;
        return &all->rows[link.row_number];
    }
    auto& big = std::get<LazerDb::BigTable>(entry);
    if (auto found = big.rows.find(link.row_number); found != big.rows.end()) return &found->second;
    auto row = big.table.get_row(link.row_number);
    if (!row) return fail(row.error().display());
    const auto inserted = big.rows.emplace(link.row_number, dornlet::collect_value_map(std::move(*row)));
    return &inserted.first->second;
}

Result<std::vector<SetFile>> set_files(LazerDb& db, const dornlet::Value* files) {
    std::vector<SetFile> out;
    const auto* links = of_kind<std::vector<dornlet::Link>>(files, dornlet::Value::Kind::LinkList);
    if (links == nullptr) return out;
    out.reserve(links->size());
    for (const auto& link : *links) {
        auto usage = resolve_link(db, link);
        if (!usage) return std::unexpected(std::move(usage.error()));
        if (*usage == nullptr) continue;
        const std::string* filename = text_cell(**usage, "Filename");
        if (filename == nullptr || filename->empty()) continue;
        const auto* file_link = link_cell(**usage, "File");
        if (file_link == nullptr) continue;
        auto file = resolve_link(db, *file_link);
        if (!file) return std::unexpected(std::move(file.error()));
        if (*file == nullptr) continue;
        out.push_back({*filename, text_or_empty(**file, "Hash"), 0});
    }
    return out;
}

std::string ruleset_short_name(LazerDb& db, const dornlet::Value* ruleset) {
    const auto* link = of_kind<dornlet::Link>(ruleset, dornlet::Value::Kind::Link);
    if (link == nullptr) return {};
    auto row = resolve_link(db, *link);
    if (!row || *row == nullptr) return {};
    return text_or_empty(**row, "ShortName");
}

std::string author_username(const dornlet::Row& user) { return text_or_empty(user, "Username"); }

} // namespace lumo::lazer
