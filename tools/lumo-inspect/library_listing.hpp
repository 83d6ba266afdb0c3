#pragma once
// What `library lazer` and `library stable` share: their arguments and the JSON of a loaded
// library, so the two sources print the same layout.

#include "tools/lumo-inspect/command.hpp"

#include "src/library/library.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace inspect::library {

// `[DIR] [--covers]`; nothing when the arguments are not of that form.
struct ListingArgs {
    std::optional<std::filesystem::path> dir;
    bool covers = false;
};
std::optional<ListingArgs> parse_listing_args(Args args);

// A set's cover as its MIME type and data URL length; null without one.
using CoverOf = std::function<std::optional<std::string>(const lumo::LibrarySet&)>;

// Fills `out` with `sets` (each with its cover when `cover_of` is given), `collections` and
// `skins` in the records' own JSON form.
void write_library(Json& out, const lumo::Library& library, const CoverOf& cover_of);

} // namespace inspect::library
