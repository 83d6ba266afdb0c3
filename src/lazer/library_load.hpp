#pragma once
// Reading osu!lazer's client.realm into one Library: the playable osu! sets with their
// difficulties and files, the collections and the skins, each set's files checked against the
// store beside the database.

#include "platform/sys/error.hpp"
#include "src/library/library.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

namespace lumo::lazer {

// The whole load; the error's root is the text shown to the user.
Result<Library> load_library(const std::filesystem::path& realm_path);

namespace detail {
// The load over a file's bytes, without the warm-up and the file check (fuzzing, tests).
Result<Library> load_library_bytes(std::shared_ptr<const std::vector<std::uint8_t>> bytes);
} // namespace detail

} // namespace lumo::lazer
