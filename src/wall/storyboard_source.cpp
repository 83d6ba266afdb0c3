#include "src/wall/storyboard_source.hpp"

#include "sablemere/render/texture.hpp"
#include "sablemere/storyboard/loading.hpp"

#include <string>
#include <utility>

namespace lumo::wall {

SetStoryboard load_set_storyboard(const MapSource& source, std::optional<std::string_view> background,
                                  const std::optional<std::filesystem::path>& ffprobe) {
    if (const auto* folder = std::get_if<FolderSource>(&source)) {
        return {sablemere::storyboard::load_from_folder(folder->beatmap_file, background, ffprobe), false};
    }
    const auto& list = std::get<ListSource>(source);
    const std::optional<std::string> osb = first_osb_text(list.files);
    // The store outlives this build (it decodes while drawing), so it reads through its own copy
    // of the list; the path lookup is needed only while the scripts are read.
    sablemere::render::TextureStore store = sablemere::render::TextureStore::from_provider(
        [files = list.files](std::string_view name) { return read_map_file(files, name); });
    const sablemere::storyboard::StoryboardPathResolver resolver = [&files = list.files](std::string_view name) {
        return find_folder_file(files, name);
    };
    auto prepared = sablemere::storyboard::load_from_provider(
        list.beatmap_text, osb ? std::optional<std::string_view>(*osb) : std::nullopt, background, resolver, ffprobe,
        std::move(store));
    return {std::move(prepared), osb.has_value()};
}

std::string_view storyboard_state_text(const SetStoryboard& storyboard, const MapSource& source) {
    if (!storyboard.prepared) return "none";
    if (std::holds_alternative<ListSource>(source) && storyboard.shared_osb) return "active(含共享 .osb,零拷贝)";
    return "active";
}

} // namespace lumo::wall
