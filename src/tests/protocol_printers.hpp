#pragma once
// Test printers: records show as the line our writer makes of them.

#include "src/protocol/command.hpp"
#include "src/protocol/event.hpp"

#include <ostream>
#include <string>

namespace lumo {

inline void PrintTo(const Command& command, std::ostream* os) {
    std::string line;
    if (auto written = command.serialize(line); !written) {
        *os << "<variant " << command.index() << ": " << written.error().message() << ">";
    } else {
        *os << line;
    }
}

inline void PrintTo(const Event& event, std::ostream* os) {
    std::string line;
    event.serialize(line);
    *os << line;
}

} // namespace lumo
