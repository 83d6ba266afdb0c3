#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillon {

// The file-name candidates of one skin element, the double-resolution one first:
// hitcircle gives hitcircle@2x, then hitcircle.
inline void push_formatted_candidate(std::string_view name, std::vector<std::string>& out) {
    out.push_back(std::string(name) + "@2x");
    out.emplace_back(name);
}

} // namespace quillon
