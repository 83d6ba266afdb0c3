#pragma once
// Turns the path of a `load` or `probe` into a beatmap set: an .osz archive is extracted into
// a folder of its own; any other file stands for the folder that holds it. What opened once is
// kept for the life of the process, keyed by the exact path text.

#include "platform/sys/error.hpp"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumo::loader {

struct OpenedSource {
    std::filesystem::path dir;
    std::filesystem::path file;
    std::vector<std::string> osu_names;  // as written in the archive, in archive order
    bool osb_only = false;
    bool operator==(const OpenedSource&) const = default;
};

using SourceCache = std::map<std::string, OpenedSource, std::less<>>;

struct PlayableBeatmap {
    std::filesystem::path path;
    std::optional<std::string> diff_name;
    bool operator==(const PlayableBeatmap&) const = default;
};

// What one archive may make on disk: its entries (as many as a skin archive may hold) and the
// bytes of all its files together, by their declared sizes and by the bytes really written.
struct ExtractLimits {
    std::uint64_t max_entries = 10'000;
    std::uint64_t max_bytes = std::uint64_t{4} << 30;
};

// Archives are extracted into `temp_root`/lumo/<key of the path>; `temp_root` is the renderer's
// private temporary folder. A failed extraction removes that folder. Every error comes in the
// context "解析 {path}".
Result<OpenedSource> open_source(SourceCache& cache, std::string_view path, const std::filesystem::path& temp_root,
                                 const ExtractLimits& limits = {});

// The beatmap `diff` names (exactly, ignoring case, else the one name containing it), or the
// first one, or the input itself.
Result<PlayableBeatmap> load_playable(SourceCache& cache, std::string_view path, const std::optional<std::string>& diff,
                                      const std::filesystem::path& temp_root, const ExtractLimits& limits = {});

} // namespace lumo::loader
