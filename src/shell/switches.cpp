#include "src/shell/switches.hpp"

#include <algorithm>

namespace lumo::shell {

bool has_switch(std::span<const std::string> args, std::string_view name) {
    return std::any_of(args.begin(), args.end(), [&](const std::string& a) { return a == name; });
}

} // namespace lumo::shell
