// Realm reader over arbitrary bytes: open, build the group, and for every table its row count,
// up to 1000 rows, every column of them and the cells picked by the columns' names (and a name
// none has), and a search of every indexed column. Any input may fail; none may crash or hang.

#include "dornlet/group.hpp"
#include "dornlet/realm.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(data, data + size);
    auto opened = dornlet::realm::open_bytes(bytes);
    if (!opened) return 0;
    auto group = dornlet::realm::into_group(std::move(*opened));
    if (!group) return 0;
    const dornlet::Value searched[] = {dornlet::Value::integer(0), dornlet::Value::integer(-1), dornlet::Value::string(""),
                                       dornlet::Value::string("abcd"), dornlet::Value::boolean(true),
                                       dornlet::Value::timestamp({1, 2, 3}), dornlet::Value::float64(0.5)};
    for (std::uint64_t n = 0; n < group->table_names.size(); ++n) {
        auto table = group->get_table(n);
        if (!table) continue;
        for (const auto* column : table->columns()) {
            if (!column->is_indexed()) continue;
            for (const auto& value : searched) (void)column->find_first(value);
        }
        std::vector<std::string> names = {"no such column"};
        for (const auto* column : table->columns()) {
            if (auto name = column->name()) names.push_back(*name);
        }
        const std::vector<std::string_view> name_views(names.begin(), names.end());
        const auto pick = table->pick(name_views);
        auto count = table->row_count();
        if (!count) continue;
        const std::uint64_t rows = std::min<std::uint64_t>(*count, 1000);
        for (std::uint64_t r = 0; r < rows; ++r) {
            (void)table->get_picked(r, pick);
            auto row = table->get_row(r);
            for (const auto* column : table->columns()) {
                auto value = column->get(r);
                if (value) (void)value->debug();
            }
            if (!row) break;
        }
    }
    return 0;
}
