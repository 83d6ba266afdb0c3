#pragma once
// osu!lazer's hashed file store: every file of a set or skin lies at files/k/ke/key inside the
// data folder, named by its store key.

#include "src/library/library.hpp"
#include "src/protocol/vfile.hpp"

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lumo::lazer {

// Only a key of 2 to 128 characters [0-9A-Za-z] names a store file (real keys are 64 hex
// digits). Keys come from the database: a key such as "../../x" would reach outside the store.
bool is_store_key(std::string_view key);

// "k/ke/key" with the two prefix folders ASCII lower-cased; none for a key that names no store file.
std::optional<std::string> store_path(std::string_view key);

// The data folder joined with files/ and the store path; the disk is not looked at.
std::optional<std::filesystem::path> store_file(const std::filesystem::path& data_dir, std::string_view key);

// One VFile per set file with a store key, in the set's order: its name in the set and its store
// path as text (bytes that are not UTF-8 replaced by U+FFFD). Files without one are left out.
std::vector<VFile> manifest_of_set(std::span<const SetFile> files, const std::filesystem::path& data_dir);

} // namespace lumo::lazer
