#pragma once
// `lumo-inspect library WORD ...`: each word is a handler of its own file (one per library
// source, and `where`), registered like the top-level sub-commands.

#include "tools/lumo-inspect/command.hpp"

namespace inspect::library {

struct Registration {
    Registration(std::string_view word, std::string_view usage, Handler run);
};

} // namespace inspect::library
