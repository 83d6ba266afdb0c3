#pragma once
// The scene's debugging switches: environment variables that count as set when present with a
// value that is valid Unicode, the empty value included. Read when used, so a switch can change
// while the wallpaper runs.

#include "quillon/lib/utf8.hpp"

#include <cstdlib>

namespace quillon::scene {

inline bool debug_switch(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && is_valid_utf8(value);
}

} // namespace quillon::scene
