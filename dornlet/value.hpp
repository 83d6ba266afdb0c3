#pragma once
// The reader's vocabulary: column types, the value of one cell, links, rows and the column
// interface every table layout offers.

#include "dornlet/error.hpp"

#include <array>
#include <memory>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

namespace dornlet {

enum class ColumnType : std::uint8_t {
    Int = 0, Bool = 1, String = 2, OldStringEnum = 3, Binary = 4, Table = 5, OldMixed = 6,
    OldDateTime = 7, Timestamp = 8, Float = 9, Double = 10, Reserved4 = 11, Link = 12,
    LinkList = 13, BackLink = 14,
};
// The debug name of a type code; codes above 14 have none.
std::optional<std::string_view> column_type_name(std::uint64_t code);

// A UTC instant: a proleptic Gregorian date, the second of the day and nanoseconds (which may
// reach into a leap second).
struct Timestamp {
    std::int64_t days = 0;          // since 1970-01-01
    std::uint32_t second_of_day = 0;
    std::uint32_t nanoseconds = 0;
    // 1970-01-01T00:00:00Z, with fractional seconds only when there are any.
    std::string iso8601() const;
    friend bool operator==(const Timestamp&, const Timestamp&) = default;
};

struct Link {
    std::uint64_t target_table_number = 0;
    std::uint64_t row_number = 0;
    friend bool operator==(const Link&, const Link&) = default;
};

struct Backlink {
    std::uint64_t origin_table_number = 0;
    std::uint64_t origin_column_number = 0;
    std::vector<std::uint64_t> row_numbers;
    friend bool operator==(const Backlink&, const Backlink&) = default;
};

struct Row;
struct Value;

using Bytes = std::vector<std::uint8_t>;

// The rows of a legacy sub-table cell, held behind a pointer so that a Value can hold rows of
// Values.
struct SubTable {
    std::shared_ptr<const std::vector<Row>> rows;
    friend bool operator==(const SubTable& a, const SubTable& b);
};

struct Value {
    // In the order of the variants; 0 to 14 share the numbers of the column types.
    enum class Kind : std::uint8_t {
        Int, Bool, String, OldStringEnum, Binary, Table, OldMixed, OldDateTime, Timestamp, Float,
        Double, Reserved4, Link, LinkList, BackLink, Uuid, ObjectId, List, None,
    };
    using Payload = std::variant<std::monostate, std::int64_t, bool, std::string, Bytes,
                                 SubTable, Timestamp, float, double, Link,
                                 std::vector<Link>, Backlink, std::array<std::uint8_t, 16>,
                                 std::array<std::uint8_t, 12>, std::vector<Value>>;

    Kind kind = Kind::None;
    Payload payload;

    static Value none() { return {}; }
    static Value integer(std::int64_t v) { return {Kind::Int, v}; }
    static Value boolean(bool v) { return {Kind::Bool, v}; }
    static Value string(std::string v) { return {Kind::String, std::move(v)}; }
    static Value binary(Bytes v) { return {Kind::Binary, std::move(v)}; }
    static Value timestamp(Timestamp v) { return {Kind::Timestamp, v}; }
    static Value float32(float v) { return {Kind::Float, v}; }
    static Value float64(double v) { return {Kind::Double, v}; }
    static Value link(Link v) { return {Kind::Link, v}; }
    static Value link_list(std::vector<Link> v) { return {Kind::LinkList, std::move(v)}; }
    static Value backlink(Backlink v) { return {Kind::BackLink, std::move(v)}; }
    static Value uuid(std::array<std::uint8_t, 16> v) { return {Kind::Uuid, v}; }
    static Value object_id(std::array<std::uint8_t, 12> v) { return {Kind::ObjectId, v}; }
    static Value list(std::vector<Value> v) { return {Kind::List, std::move(v)}; }

    bool is_none() const { return kind == Kind::None; }
    template <class T>
    const T* get_if() const { return std::get_if<T>(&payload); }

    // Variant name and payload, as the trace events show values.
    std::string debug() const;
    friend bool operator==(const Value&, const Value&);
};

std::string_view value_kind_name(Value::Kind kind);

struct Row {
    std::unordered_map<std::string, Value> values;
    std::vector<Backlink> backlinks;

    // The entry whose key equals `name` byte for byte.
    const Value* value(std::string_view name) const;
    // Builds a row from one row's cells in column order and the names of the columns that are
    // not back-link columns.
    static FileResult<Row> assemble(std::vector<Value> cells, const std::vector<std::string>& names);
    std::string debug() const;
    friend bool operator==(const Row&, const Row&) = default;
};

inline bool operator==(const Value& a, const Value& b) { return a.kind == b.kind && a.payload == b.payload; }

// A row that owns every text it holds (ours always do); kept for callers that outlive a table.
Row collect_value_map(Row row);

// What every column of a table offers, whatever the file layout.
class Column {
public:
    virtual ~Column() = default;
    virtual std::string debug() const = 0;
    virtual FileResult<Value> get(std::uint64_t row) const = 0;
    virtual FileResult<bool> is_null(std::uint64_t row) const = 0;
    virtual FileResult<std::uint64_t> count() const = 0;
    virtual bool is_nullable() const = 0;
    virtual bool is_indexed() const = 0;
    virtual ReaderResult<std::optional<std::uint64_t>> find_first(const Value& value) const = 0;
    virtual std::optional<std::string> name() const = 0;
};

} // namespace dornlet
