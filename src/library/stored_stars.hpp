#pragma once
// The star ratings osu! stored for the osu!standard beatmaps of a lazer data folder (no mods)
// and of an osu!.db (each stored mod combination), with the .osu file each belongs to in the
// lazer store: what our calculator is checked against.

#include "platform/sys/error.hpp"
#include "quillon/pp/beatmap_input.hpp"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace lumo::library {

struct StoredStars {
    std::string source;               // "lazer" or "stable"
    std::string difficulty;           // the difficulty name, for reading the output
    std::filesystem::path file;       // the .osu file in the lazer store
    std::uint32_t mods = 0;           // legacy mod bits
    double stored = 0;
};

// The objects a stored rating was worked out from: each client builds its own from the same file.
inline quillon::pp::Client client_of(const StoredStars& s) {
    return s.source == "lazer" ? quillon::pp::Client::lazer : quillon::pp::Client::stable;
}

// `lazer_dir` holds client.realm and files/; `osu_db` may name the osu!.db of the same maps.
// osu!.db records whose MD5 matches no lazer beatmap are left out, as are other rulesets.
Result<std::vector<StoredStars>> stored_star_ratings(const std::filesystem::path& lazer_dir,
                                                     const std::filesystem::path& osu_db);

} // namespace lumo::library
