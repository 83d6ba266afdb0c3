/*
 * Gets the parsed scripts, the real path of the first video event and a texture store, then moves
 * all three into prepare. The folder route searches the disk under the loaded folder, while the
 * provider route asks the resolver. Scripts that do not load end the call with nullopt before any
 * video lookup. A video that is not found costs only a notice on stderr, and the storyboard is
 * prepared without it.
 */
#include "sablemere/storyboard/loading.hpp"
#include "sablemere/storyboard/say.hpp"

#include "platform/sys/utf8.hpp"
#include "tarnwick/storyboard/loading.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <system_error>

namespace sablemere::storyboard {

namespace fs = std::filesystem;

std::optional<fs::path> find_folder_video(const fs::path& root, std::string_view name) {
    std::string n(name);
    // Scripts written on Windows separate folders with "\".
    std::replace(n.begin(), n.end(), '\\', '/');
    // Checked after the separators are unified, so "..\clip.mp4" is judged as "../clip.mp4" and
    // not as one oddly named file.
    if (!render::safe_relative_name(n)) return std::nullopt;
    std::error_code ec;
    const fs::path joined = root / n;
    if (fs::exists(joined, ec) && !fs::is_directory(joined, ec)) return joined;

    // The scan compares the whole wanted name with the bare names of root's direct entries.
    // "Intro.MP4" can therefore find "intro.mp4", but a name with a folder in it, such as
    // "sb/Intro.mp4", can match only through the joined path above.
    const std::string wanted = lumo::utf8::to_lower(n);
    fs::directory_iterator it(root, ec);
    if (ec) return std::nullopt;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        const std::string file_name = it->path().filename().string();
        if (!lumo::utf8::is_valid(file_name)) continue;
        if (lumo::utf8::to_lower(file_name) == wanted) return it->path();
    }
    return std::nullopt;
}

std::optional<PreparedStoryboard> load_from_folder(const fs::path& osu_path, std::optional<std::string_view> background,
                                                   const std::optional<fs::path>& ffprobe) {
    auto loaded = tarnwick::storyboard::read_folder_scripts(osu_path, true);
    if (!loaded) return std::nullopt;
    const fs::path& root = loaded->folder;
    std::optional<VideoInfo> video;
    if (!loaded->storyboard.videos.empty()) {
        const auto& event = loaded->storyboard.videos.front();
        if (auto path = find_folder_video(root, event.path)) {
            video = VideoInfo{.path = std::move(*path), .start_ms = event.start_time};
        } else {
            say(fmt::format("storyboard: 视频文件未找到: {} (map root: {})\n", event.path, root.string()));
        }
    }
    // Only the storyboard member is moved from. root refers to loaded->folder, which stays intact,
    // so the order in which these arguments are evaluated does not matter.
    return prepare(std::move(loaded->storyboard), std::move(video), background, ffprobe,
                   render::TextureStore::from_folder(root));
}

std::optional<PreparedStoryboard> load_from_provider(std::string_view osu_text, std::optional<std::string_view> osb_text,
                                                     std::optional<std::string_view> background,
                                                     const StoryboardPathResolver& resolver,
                                                     const std::optional<fs::path>& ffprobe, render::TextureStore store) {
    auto storyboard = tarnwick::storyboard::parse_pair(osu_text, osb_text, true);
    if (!storyboard) return std::nullopt;
    std::optional<VideoInfo> video;
    if (!storyboard->videos.empty()) {
        const auto& event = storyboard->videos.front();
        // Calling an empty std::function throws, so a null resolver is treated as a set without
        // the video.
        std::optional<fs::path> path = resolver ? resolver(event.path) : std::nullopt;
        if (!path && resolver) {
            // Second try with the last component alone: "video\intro.mp4" is asked for as
            // "intro.mp4". A name without a folder is asked for again in its normalised form.
            const std::string normalised = render::storyboard_texture_name(event.path);
            const std::size_t slash = normalised.rfind('/');
            path = resolver(slash == std::string::npos ? normalised : normalised.substr(slash + 1));
        }
        if (path) {
            video = VideoInfo{.path = std::move(*path), .start_ms = event.start_time};
        } else {
            say(fmt::format("storyboard: 视频文件未解析到: {}\n", event.path));
        }
    }
    return prepare(std::move(*storyboard), std::move(video), background, ffprobe, std::move(store));
}

} // namespace sablemere::storyboard
