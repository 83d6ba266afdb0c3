#include "dornlet/value.hpp"

#include "dornlet/utils.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace dornlet {
namespace {

constexpr std::string_view kind_names[] = {
    "Int", "Bool", "String", "OldStringEnum", "Binary", "Table", "OldMixed", "OldDateTime",
    "Timestamp", "Float", "Double", "Reserved4", "Link", "LinkList", "BackLink", "Uuid",
    "ObjectId", "List", "None",
};

// Days since 1970-01-01 to a proleptic Gregorian date.
void civil_from_days(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    if (m <= 2) ++y;
}

template <class Seq>
std::string byte_list(const Seq& bytes) {
    return fmt::format("[{}]", fmt::join(bytes, ", "));
}

std::string link_debug(const Link& l) {
    return fmt::format("Link {{ target_table_number: {}, row_number: {} }}", l.target_table_number, l.row_number);
}

std::string backlink_debug(const Backlink& b) {
    return fmt::format("Backlink {{ origin_table_number: {}, origin_column_number: {}, row_numbers: [{}] }}",
                       b.origin_table_number, b.origin_column_number, fmt::join(b.row_numbers, ", "));
}

std::string payload_debug(const Value::Payload& p) {
    struct Visitor {
        std::string operator()(std::monostate) const { return {}; }
        std::string operator()(std::int64_t v) const { return fmt::format("{}", v); }
        std::string operator()(bool v) const { return v ? "true" : "false"; }
        std::string operator()(const std::string& v) const { return utils::debug_quoted(v); }
        std::string operator()(const Bytes& v) const { return byte_list(v); }
        std::string operator()(const SubTable& table) const {
            std::vector<std::string> parts;
            if (table.rows) {
                for (const auto& r : *table.rows) parts.push_back(r.debug());
            }
            return fmt::format("[{}]", fmt::join(parts, ", "));
        }
        std::string operator()(const Timestamp& t) const { return t.iso8601(); }
        std::string operator()(float v) const { return fmt::format("{}", v); }
        std::string operator()(double v) const { return fmt::format("{}", v); }
        std::string operator()(const Link& l) const { return link_debug(l); }
        std::string operator()(const std::vector<Link>& links) const {
            std::vector<std::string> parts;
            for (const auto& l : links) parts.push_back(link_debug(l));
            return fmt::format("[{}]", fmt::join(parts, ", "));
        }
        std::string operator()(const Backlink& b) const { return backlink_debug(b); }
        std::string operator()(const std::array<std::uint8_t, 16>& v) const { return byte_list(v); }
        std::string operator()(const std::array<std::uint8_t, 12>& v) const { return byte_list(v); }
        std::string operator()(const std::vector<Value>& values) const {
            std::vector<std::string> parts;
            for (const auto& v : values) parts.push_back(v.debug());
            return fmt::format("[{}]", fmt::join(parts, ", "));
        }
    };
    return std::visit(Visitor{}, p);
}

} // namespace

bool operator==(const SubTable& a, const SubTable& b) {
    if (!a.rows || !b.rows) return !a.rows == !b.rows;
    return *a.rows == *b.rows;
}

std::optional<std::string_view> column_type_name(std::uint64_t code) {
    if (code > 14) return std::nullopt;
    return kind_names[code];
}

std::string_view value_kind_name(Value::Kind kind) { return kind_names[static_cast<int>(kind)]; }

std::string Timestamp::iso8601() const {
    std::int64_t y = 0;
    unsigned m = 0, d = 0;
    civil_from_days(days, y, m, d);
    const unsigned h = second_of_day / 3600, min = second_of_day / 60 % 60;
    // A leap second shows as second 60.
    const unsigned s = second_of_day % 60 + nanoseconds / 1'000'000'000;
    const unsigned ns = nanoseconds % 1'000'000'000;
    std::string date = y >= 0 && y <= 9999 ? fmt::format("{:04}", y) : fmt::format("{:+05}", y);
    std::string out = fmt::format("{}-{:02}-{:02}T{:02}:{:02}:{:02}", date, m, d, h, min, s);
    if (ns != 0) {
        std::string frac = fmt::format("{:09}", ns);
        while (frac.back() == '0') frac.pop_back();
        out += '.' + frac;
    }
    return out + 'Z';
}

std::string Value::debug() const {
    std::string name(value_kind_name(kind));
    if (std::holds_alternative<std::monostate>(payload)) return name;
    return name + '(' + payload_debug(payload) + ')';
}

const Value* Row::value(std::string_view name) const {
    auto it = values.find(std::string(name));
    return it == values.end() ? nullptr : &it->second;
}

FileResult<Row> Row::assemble(std::vector<Value> cells, const std::vector<std::string>& names) {
    Row row;
    std::vector<Value> rest;
    rest.reserve(cells.size());
    for (auto& cell : cells) {
        if (auto* b = std::get_if<Backlink>(&cell.payload); b && cell.kind == Value::Kind::BackLink) {
            row.backlinks.push_back(std::move(*b));
        } else {
            rest.push_back(std::move(cell));
        }
    }
    if (rest.size() < names.size()) {
        return invalid(fmt::format("row has {} values for {} named columns", rest.size(), names.size()));
    }
    row.values.reserve(names.size());
    // From the last name to the first, so that of two columns named alike the earlier one wins.
    for (std::size_t k = names.size(); k-- > 0;) row.values.insert_or_assign(names[k], std::move(rest[k]));
    return row;
}

std::string Row::debug() const {
    std::vector<std::string> entries;
    for (const auto& [k, v] : values) entries.push_back(utils::debug_quoted(k) + ": " + v.debug());
    std::vector<std::string> links;
    for (const auto& b : backlinks) links.push_back(backlink_debug(b));
    return fmt::format("Row {{ values: {{{}}}, backlinks: [{}] }}", fmt::join(entries, ", "), fmt::join(links, ", "));
}

Row collect_value_map(Row row) {
    Row out;
    out.values.reserve(row.values.size());
    for (auto& [k, v] : row.values) out.values.emplace(k, std::move(v));
    out.backlinks = std::move(row.backlinks);
    return out;
}

} // namespace dornlet
