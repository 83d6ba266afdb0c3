/*
 * Gives typed access to a cell without an error path: each helper tests the kind through of_kind,
 * then returns a pointer, or a copy with a default. Callers use the pointer forms where absence
 * matters and the default forms where it does not.
 */
#pragma once
// Reading one cell of an osu!lazer row by the "kind or default" rule: a column that is
// missing, null or of another kind counts as absent.

#include "dornlet/value.hpp"

#include <string>
#include <string_view>

namespace lumo::lazer {

// T must be the type that the kind holds. The pointer leads into the value and is good only as
// long as it.
template <class T>
const T* of_kind(const dornlet::Value& value, dornlet::Value::Kind kind) {
    if (value.kind != kind) return nullptr;
    return value.get_if<T>();
}

inline const std::string* text_cell(const dornlet::Value& cell) {
    return of_kind<std::string>(cell, dornlet::Value::Kind::String);
}
inline std::string text_or_empty(const dornlet::Value& cell) {
    const std::string* text = text_cell(cell);
    return text ? *text : std::string();
}
inline const dornlet::Link* link_cell(const dornlet::Value& cell) {
    return of_kind<dornlet::Link>(cell, dornlet::Value::Kind::Link);
}
inline const std::vector<dornlet::Link>* links_cell(const dornlet::Value& cell) {
    return of_kind<std::vector<dornlet::Link>>(cell, dornlet::Value::Kind::LinkList);
}
// Absent counts as false, so a row without a DeletePending value is kept.
inline bool bool_is_true(const dornlet::Value& cell) {
    const bool* b = of_kind<bool>(cell, dornlet::Value::Kind::Bool);
    return b != nullptr && *b;
}
inline std::int64_t int_or(const dornlet::Value& cell, std::int64_t fallback) {
    const auto* v = of_kind<std::int64_t>(cell, dornlet::Value::Kind::Int);
    return v ? *v : fallback;
}
inline double double_or_zero(const dornlet::Value& cell) {
    const auto* v = of_kind<double>(cell, dornlet::Value::Kind::Double);
    return v ? *v : 0.0;
}
// Widening keeps the float's rounding: 9.3 stored as a float comes out as about 9.30000019.
inline double float_or_zero(const dornlet::Value& cell) {
    const auto* v = of_kind<float>(cell, dornlet::Value::Kind::Float);
    return v ? static_cast<double>(*v) : 0.0;
}

} // namespace lumo::lazer
