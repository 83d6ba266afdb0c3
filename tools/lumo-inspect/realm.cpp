// lumo-inspect realm FILE [--table NAME] [--limit N]: the file's format version, its tables with
// row counts and columns, and the first rows of the named table (or of each) as JSON.

#include "tools/lumo-inspect/command.hpp"

#include "dornlet/group.hpp"
#include "dornlet/realm.hpp"
#include "dornlet/utils.hpp"

#include <charconv>
#include <cmath>
#include <map>
#include <optional>

namespace {

using inspect::Json;
using dornlet::Value;

// Builds the printed type in three steps: base name, list wrapper, then the question mark. The
// order matters, because a nullable list with code 15 must come out as "List<ObjectId>?", with the
// mark outside the brackets.
std::string type_name(const dornlet::ColKey& key) {
    // The modern layout's names for the codes it gives a meaning of its own.
    std::string name;
    switch (key.type_code()) {
    case 6: name = "Mixed"; break;
    case 15: name = "ObjectId"; break;
    case 17: name = "Uuid"; break;
    // A code the library has no name for still prints, as "Type" followed by its number, so an
    // unfamiliar column does not stop the listing.
    default: {
        auto known = dornlet::column_type_name(key.type_code());
        name = known ? std::string(*known) : "Type" + std::to_string(key.type_code());
    }
    }
    if (key.list()) name = "List<" + name + ">";
    if (key.nullable()) name += "?";
    return name;
}

// Works for anything contiguous that has data() and size() over bytes, which lets blobs and the
// 16-byte and 12-byte id arrays share it.
template <class Seq>
std::string hex(const Seq& bytes) {
    return dornlet::utils::hex_lower(std::span<const std::uint8_t>(bytes.data(), bytes.size()));
}

// A non-finite value prints as its name: "NaN", "inf" or "-inf".
Json number_or_name(double v) {
    // JSON has no literal for NaN or the infinities, so those become strings and finite values
    // stay numbers.
    if (std::isfinite(v)) return v;
    return std::isnan(v) ? "NaN" : (v > 0 ? "inf" : "-inf");
}

// Recurses through lists and sub-tables. Each case must ask get_if for the type that belongs to
// its kind, because the result is dereferenced without a check. Binary, Uuid and ObjectId cells
// are wrapped in a one-key object, so their hex digits cannot be mistaken for a String cell.
Json to_json(const Value& v) {
    switch (v.kind) {
    case Value::Kind::Int: return *v.get_if<std::int64_t>();
    case Value::Kind::Bool: return *v.get_if<bool>();
    case Value::Kind::String: return *v.get_if<std::string>();
    case Value::Kind::Binary: return Json{{"binary", hex(*v.get_if<dornlet::Bytes>())}};
    case Value::Kind::Timestamp: return v.get_if<dornlet::Timestamp>()->iso8601();
    // The float is widened to double as it is, so 0.1f becomes 0.10000000149011612.
    case Value::Kind::Float: return number_or_name(*v.get_if<float>());
    case Value::Kind::Double: return number_or_name(*v.get_if<double>());
    case Value::Kind::Link: {
        const auto& l = *v.get_if<dornlet::Link>();
        return Json{{"table", l.target_table_number}, {"row", l.row_number}};
    }
    case Value::Kind::LinkList: {
        Json out = Json::array();
        for (const auto& l : *v.get_if<std::vector<dornlet::Link>>()) out.push_back({{"table", l.target_table_number}, {"row", l.row_number}});
        return out;
    }
    case Value::Kind::Uuid: return Json{{"uuid", hex(*v.get_if<std::array<std::uint8_t, 16>>())}};
    case Value::Kind::ObjectId: return Json{{"object_id", hex(*v.get_if<std::array<std::uint8_t, 12>>())}};
    case Value::Kind::List: {
        Json out = Json::array();
        for (const auto& e : *v.get_if<std::vector<Value>>()) out.push_back(to_json(e));
        return out;
    }
    case Value::Kind::Table: {
        // A legacy sub-table cell: its rows, each an object of its named values.
        Json out = Json::array();
        const auto& rows = v.get_if<dornlet::SubTable>()->rows;
        // Absent rows give an empty array, the same as a sub-table with no rows.
        if (!rows) return out;
        for (const auto& row : *rows) {
            Json object = Json::object();
            for (const auto& [name, value] : row.values) object[name] = to_json(value);
            out.push_back(std::move(object));
        }
        return out;
    }
    case Value::Kind::None: return nullptr;
    // Kinds without a case of their own fall back to their debug text.
    default: return v.debug();
    }
}

// List and nullable flags are folded into the type text by type_name, unlike the legacy form,
// which has separate fields. A column without a name gets an empty one.
Json modern_columns(const dornlet::Table& table) {
    Json columns = Json::array();
    for (const auto& c : table.spec().columns) {
        columns.push_back({{"name", c.name.value_or(std::string())}, {"type", type_name(c.col_key)}});
    }
    return columns;
}

// From the legacy header: back-link columns have no name.
Json legacy_columns(const dornlet::Table& table) {
    Json columns = Json::array();
    const auto& header = table.header();
    // The columns and types of the header run in parallel: entry i of both describes the same
    // column.
    for (std::size_t i = 0; i < header.columns.size(); ++i) {
        const auto& c = *header.columns[i];
        columns.push_back({{"name", c.name().value_or(std::string())},
                           {"type", std::string(*dornlet::column_type_name(static_cast<std::uint64_t>(header.types[i])))},
                           {"nullable", c.is_nullable()},
                           {"indexed", c.is_indexed()}});
    }
    return columns;
}

// Columns in the table's own order, so that the output reads like the file.
Json row_json(const dornlet::Row& row, const dornlet::Table& table) {
    Json out = Json::object();
    for (const auto* column : table.columns()) {
        const std::string name = column->name().value_or(std::string());
        // Cells are fetched by name, so a second column with the same name could only fetch the
        // same value again. Columns without a name share the empty one.
        if (out.contains(name)) continue;
        // A column for which the row holds no value is left out; an explicit null appears only for
        // a value of kind None.
        if (const Value* v = row.value(name)) out[name] = to_json(*v);
    }
    return out;
}

// Every failure returns before the single print at the end, so the output is either one whole
// document or an error.
int run_realm(inspect::Args args) {
    std::optional<std::string> path, only;
    std::uint64_t limit = 5;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--table" && i + 1 < args.size()) {
            only = args[++i];
        } else if (args[i] == "--limit" && i + 1 < args.size()) {
            const std::string& text = args[++i];
            auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), limit);
            // The whole text must be a number: "10x" parses as 10 but stops at the x and is
            // refused, and so is "-1", as the target is unsigned. Zero is accepted and gives empty
            // first_rows.
            if (ec != std::errc() || end != text.data() + text.size()) return inspect::fail("--limit needs a number: " + text);
        } else if (!path) {
            path = args[i];
        } else {
            return inspect::fail("unexpected argument: " + args[i]);
        }
    }
    if (!path) return inspect::fail("usage: realm FILE [--table NAME] [--limit N]");

    auto opened = dornlet::realm::open(*path);
    if (!opened) return inspect::fail(opened.error().display());
    // Read before the next line moves the opened realm into the group.
    const auto version = opened->header().fmt_ver[0];
    auto group = dornlet::realm::into_group(std::move(*opened));
    if (!group) return inspect::fail(group.error().display());

    // Starts true when no table was asked for, so the check after the loop can only fail for a
    // name that matched nothing.
    bool found = !only;
    Json tables = Json::array();
    for (std::uint64_t n = 0; n < group->table_names.size(); ++n) {
        const std::string& name = group->table_names[n];
        auto table = group->get_table(n);
        // Every table is opened, even with --table, so one that cannot be opened ends the run
        // whichever name was given.
        if (!table) return inspect::fail(table.error().display());
        // A legacy table without columns has no row count: it is listed with its error.
        auto count = table->row_count();
        if (!count && !(table->is_legacy() && table->columns().empty())) {
            return inspect::fail(name + ": " + count.error().display());
        }
        Json entry{{"number", n}, {"name", name}};
        if (count) entry["rows"] = *count;
        else entry["rows_error"] = count.error().display();
        entry["columns"] = table->is_legacy() ? legacy_columns(*table) : modern_columns(*table);
        // Without a count there are no rows to walk. The match must still be noted here, or
        // --table with this table's name would end in "no table named".
        if (!count) {
            if (only && *only == name) found = true;
            tables.push_back(std::move(entry));
            continue;
        }
        // --table narrows only the rows: the other tables are still listed with their counts and
        // columns.
        if (!only || *only == name) {
            found = true;
            Json rows = Json::array();
            // With the default limit of 5, a table of 3 rows gives rows 0 to 2 and one of 100
            // gives rows 0 to 4.
            for (std::uint64_t r = 0; r < std::min(limit, *count); ++r) {
                auto row = table->get_row(r);
                if (!row) return inspect::fail(name + ": " + row.error().display());
                rows.push_back(row_json(*row, *table));
            }
            entry["first_rows"] = std::move(rows);
        }
        tables.push_back(std::move(entry));
    }
    // Dereferencing is valid here, since found can only be false when a name was given.
    if (!found) return inspect::fail("no table named " + *only);
    return inspect::print(Json{{"format_version", version}, {"tables", std::move(tables)}});
}

const inspect::Registration realm_registration("realm", "FILE [--table NAME] [--limit N]", run_realm);

} // namespace
