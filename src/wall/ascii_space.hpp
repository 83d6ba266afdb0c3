#pragma once
// ASCII white space, as isspace sees it in the "C" locale, without the locale.

namespace lumo::wall {

inline bool is_ascii_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

} // namespace lumo::wall
