// lumo-inspect library WORD ...: hands the word to its handler.

#include "tools/lumo-inspect/library_command.hpp"

#include <algorithm>
#include <iostream>
#include <string>

namespace inspect::library {
namespace {

// The list lives inside the function so that it exists as soon as the first registration asks for
// it; the order in which files initialise their globals is not fixed.
std::vector<Command>& handlers() {
    static std::vector<Command> all;
    return all;
}

int run_library(Args args) {
    // A sorted copy makes the usage text independent of registration order.
    auto list = handlers();
    std::sort(list.begin(), list.end(), [](const Command& a, const Command& b) { return a.name < b.name; });
    if (!args.empty()) {
        for (const auto& handler : list) {
            if (handler.name == args[0]) return handler.run(args.subspan(1));
        }
    }
    // Reached without a word or with an unknown one.
    std::cerr << "usage: lumo-inspect library WORD ARGS...\n";
    for (const auto& handler : list) std::cerr << "  library " << handler.name << ' ' << handler.usage << '\n';
    return 2;
}

const inspect::Registration library_registration{"library", "WORD ARGS... (where, lazer, stable)", run_library};

} // namespace

Registration::Registration(std::string_view word, std::string_view usage, Handler run) {
    handlers().push_back({word, usage, run});
}

} // namespace inspect::library
