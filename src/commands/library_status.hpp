#pragma once
// `LibraryStatus`, the page's whole view of one source's library in one reply: which source and
// file it came from, which sources are found now, and every set and collection in the JSON form
// the page reads (camelCase keys in a fixed order, `root` left out for sets without a folder,
// 64-bit floats in their shortest text and null when not finite).

#include "src/library/library.hpp"

#include <filesystem>
#include <optional>
#include <string>

namespace lumo::commands {

struct LibraryStatus {
    std::string source;
    // osu!.db for "stable", client.realm for every other source; none when not found.
    std::optional<std::filesystem::path> realm_path;
    bool lazer_available = false;
    bool stable_available = false;
    SharedLibrary library;  // none writes empty lists
};

std::string library_status_json(const LibraryStatus& status);

// One record alone, as it stands inside the status (the tests and the inspection tool read them).
std::string library_set_json(const LibrarySet& set);
std::string collection_json(const Collection& collection);

} // namespace lumo::commands
