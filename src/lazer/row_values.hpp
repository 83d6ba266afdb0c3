#pragma once
// Reading one column of an osu!lazer row by the "kind or default" rule: a column that is
// missing, null or of another kind counts as absent.

#include "dornlet/value.hpp"

#include <string>
#include <string_view>

namespace lumo::lazer {

template <class T>
const T* of_kind(const dornlet::Value* value, dornlet::Value::Kind kind) {
    if (value == nullptr || value->kind != kind) return nullptr;
    return value->get_if<T>();
}

inline const std::string* text_cell(const dornlet::Row& row, std::string_view column) {
    return of_kind<std::string>(row.value(column), dornlet::Value::Kind::String);
}
inline std::string text_or_empty(const dornlet::Row& row, std::string_view column) {
    const std::string* text = text_cell(row, column);
    return text ? *text : std::string();
}
inline const dornlet::Link* link_cell(const dornlet::Row& row, std::string_view column) {
    return of_kind<dornlet::Link>(row.value(column), dornlet::Value::Kind::Link);
}
inline bool bool_is_true(const dornlet::Row& row, std::string_view column) {
    const bool* b = of_kind<bool>(row.value(column), dornlet::Value::Kind::Bool);
    return b != nullptr && *b;
}
inline std::int64_t int_or(const dornlet::Row& row, std::string_view column, std::int64_t fallback) {
    const auto* v = of_kind<std::int64_t>(row.value(column), dornlet::Value::Kind::Int);
    return v ? *v : fallback;
}
inline double double_or_zero(const dornlet::Row& row, std::string_view column) {
    const auto* v = of_kind<double>(row.value(column), dornlet::Value::Kind::Double);
    return v ? *v : 0.0;
}
inline double float_or_zero(const dornlet::Row& row, std::string_view column) {
    const auto* v = of_kind<float>(row.value(column), dornlet::Value::Kind::Float);
    return v ? static_cast<double>(*v) : 0.0;
}

} // namespace lumo::lazer
