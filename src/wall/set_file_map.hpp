#pragma once
// The files of a set that has no folder of its own (a list of names and real paths), looked up
// by name the way beatmaps and storyboards write them.

#include "quillon/hitsound/folder_files.hpp"
#include "src/protocol/vfile.hpp"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lumo::wall {

// Normalised name → the file's real path, as the list gave it.
using SetFileMap = std::map<std::string, std::filesystem::path>;

// Trimmed of white space, then of double quotes at both ends, backslashes as "/", Unicode lower case.
std::string normalise_set_name(std::string_view name);
// In list order; of two entries with the same normalised name the first wins.
SetFileMap build_set_file_map(std::span<const VFile> files);
// The normalised name, else its part after the last "/"; none when both miss.
std::optional<std::filesystem::path> find_folder_file(const SetFileMap& files, std::string_view name);
// The text of the first ".osb" key in byte order; none when there is none or it cannot be read.
std::optional<std::string> first_osb_text(const SetFileMap& files);
// The name with backslashes as "/", bare, then with ".wav", ".mp3" and ".ogg" appended.
std::optional<std::filesystem::path> set_sample_lookup(const SetFileMap& files, std::string_view name);
// The named file, whole; none when the map lacks it or it cannot be read.
std::optional<std::vector<std::uint8_t>> read_map_file(const SetFileMap& files, std::string_view name);

// A set's own sample files for the hitsound loader, over a copy of the map.
class SetSampleLookup final : public quillon::hitsound::SampleLookup {
public:
    explicit SetSampleLookup(SetFileMap files) : files_(std::move(files)) {}
    std::optional<std::filesystem::path> find(std::string_view name) const override {
        return set_sample_lookup(files_, name);
    }

private:
    SetFileMap files_;
};

} // namespace lumo::wall
