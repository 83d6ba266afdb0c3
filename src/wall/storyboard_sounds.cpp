#include "src/wall/storyboard_sounds.hpp"

#include "platform/audio/decode_sound.hpp"
#include "platform/sys/file.hpp"
#include "platform/sys/num.hpp"
#include "platform/sys/utf8.hpp"
#include "sablemere/render/texture.hpp"

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace lumo::wall {
namespace {

// The entry of `folder` named `part`, or else the first whose name equals it in lower case.
std::optional<std::filesystem::path> entry_in(const std::filesystem::path& folder, std::string_view part) {
    std::error_code ec;
    const auto exact = folder / part;
    if (std::filesystem::exists(exact, ec)) return exact;
    const std::string wanted = utf8::to_lower(part);
    std::filesystem::directory_iterator it(folder, ec);
    if (ec) return std::nullopt;
    for (const std::filesystem::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        const std::string name = it->path().filename().string();
        if (utf8::is_valid(name) && utf8::to_lower(name) == wanted) return it->path();
    }
    return std::nullopt;
}

// Scripts are strangers' text: for a folder set, the name is looked for inside the set's folder
// only, each part in any letter case (the scripts were written on Windows); a list set knows its
// files.
std::optional<std::filesystem::path> find_sample_file(const MapSource& source, std::string_view written) {
    if (const auto* list = std::get_if<ListSource>(&source)) return find_folder_file(list->files, written);
    const std::string name = sablemere::render::storyboard_texture_name(written);
    if (name.empty() || !sablemere::render::safe_relative_name(name)) return std::nullopt;
    const auto folder = std::get<FolderSource>(source).beatmap_file.parent_path();
    std::optional<std::filesystem::path> at = folder.empty() ? std::filesystem::path(".") : folder;
    for (const auto& part : std::filesystem::path(name)) {
        if (part.empty() || part == ".") continue;
        at = entry_in(*at, part.string());
        if (!at) return std::nullopt;
    }
    if (!names_regular_file(*at)) return std::nullopt;
    return at;
}

std::optional<audio::SoundData> decode_file(const std::filesystem::path& path) {
    auto bytes = sys::read_file(path);
    if (!bytes) return std::nullopt;
    auto sound = audio::decode_sound(std::vector<std::uint8_t>(bytes->begin(), bytes->end()));
    if (!sound) return std::nullopt;
    return std::move(*sound);
}

// The start as whole milliseconds toward zero, NaN as 0, saturating.
std::int64_t start_key(float start_ms) { return saturating_cast<std::int64_t>(static_cast<double>(start_ms)); }

} // namespace

std::vector<StoryboardSound> decode_storyboard_sounds(std::span<const tarnwick::storyboard::StoryboardSample> samples,
                                                      const MapSource& source) {
    // Scripts play one file many times: each is read and decoded once.
    std::map<std::filesystem::path, std::optional<audio::SoundData>> decoded;
    std::vector<StoryboardSound> sounds;
    for (const auto& sample : samples) {
        const auto path = find_sample_file(source, sample.path);
        if (!path) continue;
        auto [it, fresh] = decoded.try_emplace(*path);
        if (fresh) it->second = decode_file(*path);
        if (!it->second) continue;
        sounds.push_back(StoryboardSound{sample.time, sample.volume, *it->second});
    }
    std::ranges::stable_sort(sounds, {}, [](const StoryboardSound& s) { return start_key(s.start_ms); });
    return sounds;
}

} // namespace lumo::wall
