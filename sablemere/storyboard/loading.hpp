#pragma once
// The two ways a storyboard reaches the renderer: from a beatmap folder on disk, or from a set
// whose files are known only through callbacks (an archive, the hashed file store). Both end in
// prepare.

#include "sablemere/render/texture.hpp"
#include "sablemere/storyboard/prepare.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

namespace sablemere::storyboard {

// A set-relative name as a script writes it (or its last component) to the real file's path;
// none when the set has no such file.
using StoryboardPathResolver = std::function<std::optional<std::filesystem::path>(std::string_view name)>;

// Reads the .osu file's scripts and the set's .osb from its folder. None when they cannot be
// read or parsed. The video is looked for in the folder; a name that is absolute or climbs out
// with ".." is not found.
std::optional<PreparedStoryboard> load_from_folder(const std::filesystem::path& osu_path,
                                                   std::optional<std::string_view> background,
                                                   const std::optional<std::filesystem::path>& ffprobe);

// The same over the scripts' texts; the video through the resolver, the images through `store`.
std::optional<PreparedStoryboard> load_from_provider(std::string_view osu_text, std::optional<std::string_view> osb_text,
                                                     std::optional<std::string_view> background,
                                                     const StoryboardPathResolver& resolver,
                                                     const std::optional<std::filesystem::path>& ffprobe,
                                                     render::TextureStore store);

// Where the folder loader finds a video named `name` in `root`: the joined path when it names a
// file, else the first listed entry equal to it in Unicode lower case.
std::optional<std::filesystem::path> find_folder_video(const std::filesystem::path& root, std::string_view name);

} // namespace sablemere::storyboard
