// Writes small legacy files made by the test writer, as seeds for fuzzing the reader:
//   dornlet_legacy_seeds DIR
// Each file is written under its name in DIR.

#include "dornlet/tests/legacy_builder.hpp"

#include <fstream>
#include <iostream>

namespace {

using namespace dornlet;
using namespace dornlet::testing;

Value table_cell(std::vector<Row> rows) {
    return Value{Value::Kind::Table, SubTable{std::make_shared<const std::vector<Row>>(std::move(rows))}};
}

Row row_of(std::string name, Value value) {
    Row row;
    row.values.emplace(std::move(name), std::move(value));
    return row;
}

// Every column kind, sub-tables two levels deep and indexes with sub-indexes, in leaves of two.
std::vector<std::uint8_t> every_kind() {
    RealmBuilder b;
    LegacyWriter w(b, {.leaf_size = 2, .fanout = 2, .index_keys = 2});
    const LegacyColumn leaf_table{"inner", ColumnType::Table, 0, 0, 0, {{"x", ColumnType::Int}}};
    const LegacyColumn sub{"sub", ColumnType::Table, 0, 0, 0, {{"name", ColumnType::String}, leaf_table}};
    const Value inner = table_cell({row_of("x", Value::integer(5)), row_of("x", Value::integer(-6))});
    Row with_inner = row_of("name", Value::string("n0"));
    with_inner.values.emplace("inner", inner);
    Row without = row_of("name", Value::string("n1"));
    without.values.emplace("inner", Value::none());
    return w.file({
        {"Items",
         {{"i", ColumnType::Int, 1}, {"ni", ColumnType::Int, 16}, {"b", ColumnType::Bool}, {"nb", ColumnType::Bool, 16},
          {"s", ColumnType::String, 17}, {"t", ColumnType::Timestamp, 1}, {"f", ColumnType::Float}, {"d", ColumnType::Double},
          {"l", ColumnType::Link, 0, 1}, {"ll", ColumnType::LinkList, 0, 1}, sub},
         {{Value::integer(1), Value::integer(-1), Value::integer(1 << 20)},
          {Value::none(), Value::integer(0), Value::integer(7)},
          {Value::boolean(true), Value::boolean(false), Value::boolean(true)},
          {Value::none(), Value::boolean(true), Value::boolean(false)},
          {Value::string("abcd"), Value::string("abcdefgh"), Value::none()},
          {Value::timestamp({1, 2, 3}), Value::none(), Value::timestamp({-1, 86399, 0})},
          {Value::float32(1.5f), Value::float32(-0.0f), Value::float32(3.0f)},
          {Value::float64(0.1), Value::float64(2.0), Value::float64(-1e300)},
          {Value::link({1, 0}), Value::none(), Value::link({1, 1})},
          {Value::link_list({{1, 1}, {1, 0}}), Value::link_list({}), Value::link_list({{1, 0}})},
          {table_cell({with_inner, without}), Value::none(), table_cell({})}}},
        {"Targets", {{"name", ColumnType::String, 1}, {"", ColumnType::BackLink, 0, 0, 8}},
         {{Value::string("t0"), Value::string("t1")}, {Value::backlink({0, 8, {0, 2}}), Value::backlink({0, 8, {0}})}}},
    });
}

// Strings in the small- and long-blob encodings under general inner nodes.
std::vector<std::uint8_t> blob_strings() {
    RealmBuilder b;
    LegacyWriter w(b, {.leaf_size = 2, .fanout = 2, .general = true, .index_keys = 3});
    std::vector<Value> texts;
    for (int i = 0; i < 5; ++i) texts.push_back(Value::string(std::string(20 + 30 * i, char('a' + i))));
    texts.push_back(Value::none());
    return w.file({{"Files", {{"Hash", ColumnType::String, 17}}, {texts}}});
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: dornlet_legacy_seeds DIR\n";
        return 2;
    }
    const std::pair<const char*, std::vector<std::uint8_t>> seeds[] = {
        {"legacy-every-kind", every_kind()},
        {"legacy-blob-strings", blob_strings()},
    };
    for (const auto& [name, bytes] : seeds) {
        std::ofstream out(std::string(argv[1]) + "/" + name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            std::cerr << "cannot write " << name << "\n";
            return 1;
        }
    }
    return 0;
}
