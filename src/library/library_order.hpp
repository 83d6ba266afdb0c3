#pragma once
// The two orderings both loaders apply to a finished library.

#include "src/library/library.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace lumo::library {

// True for "favourites" in any ASCII letter case, exactly these ten letters.
bool is_favourites(std::string_view name);

// Moves the favourites collections before all others; everything else keeps its order.
void order_collections(std::vector<Collection>& collections);

// The name lower-cased with full Unicode case mapping (root locale), as UTF-8; ill-formed bytes
// become U+FFFD.
std::string skin_sort_key(std::string_view name);

// A stable sort by `skin_sort_key`, compared byte-wise.
void order_skins(std::vector<LazerSkin>& skins);

} // namespace lumo::library
