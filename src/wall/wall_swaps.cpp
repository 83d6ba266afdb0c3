// Hot swaps while a track plays: another skin, the colour choice, the beatmap's own samples on
// or off, another upscaler. Each rebuilds only what depends on its setting; the clock, the
// music and the schedule go on untouched.

#include "platform/sys/log.hpp"
#include "quillon/hitsound/folder_files.hpp"
#include "quillon/lib/build_atlas.hpp"
#include "quillon/lib/image_file.hpp"
#include "quillon/render/renderer.hpp"
#include "src/wall/log_target.hpp"
#include "src/wall/sample_sounds.hpp"
#include "src/wall/wall_app.hpp"

#include <fmt/format.h>

namespace lumo::wall {
namespace {

float aspect_of(std::pair<std::uint32_t, std::uint32_t> size) {
    return static_cast<float>(size.first) / static_cast<float>(std::max<std::uint32_t>(size.second, 1));
}

// A new atlas keeps the regions the storyboard layer draws into while there is one; without
// them the layer would have nothing to draw on.
std::optional<quillon::StoryboardSlots> storyboard_slots(const WallApp& app) {
    if (!app.storyboard_layer) return std::nullopt;
    const auto [width, height] = app.target_size;
    return quillon::StoryboardSlots{width & ~1u, std::max<std::uint32_t>(height, 1) & ~1u,
                                    app.scene && app.scene->storyboard_overlay};
}

} // namespace

std::optional<quillon::RgbaImage> WallApp::decode_background() const {
    if (!model || !model->background || !map_source) return std::nullopt;
    const auto file = resolve_map_file(*map_source, *model->background);
    if (!file) return std::nullopt;
    auto image = quillon::load_image_file(*file);
    if (!image) return std::nullopt;
    return std::move(*image);
}

void WallApp::swap_skin(std::optional<std::string> folder, bool force_colours) {
    auto skin = quillon::skin::load_skin(folder ? std::optional<std::filesystem::path>(*folder) : std::nullopt);
    if (!skin) {
        write_event(*event_out, Event::Error{fmt::format("加载皮肤失败: {}", skin.error().message())});
        return;
    }
    const bool storyboard_background = scene && scene->storyboard_owns_background;
    std::optional<quillon::RgbaImage> background;
    if (model && model->background && !storyboard_background) {
        background = decode_background();
        if (!background && scene && scene->background_loaded) {
            write_event(*event_out, Event::Error{"皮肤热切换中止:背景图重新解码失败"});
            return;
        }
    }

    // The atlas is built and uploaded before anything else changes: either can fail, and a
    // stopped swap must leave the old skin whole.
    std::optional<quillon::TextureAtlas> built;
    if (surface) {
        const std::uint32_t max_side = quillon::max_texture_size(surface->renderer().device());
        // The background as the load put it in: enlarged when the upscaler is on and it is
        // smaller than the screen, so that a skin change does not leave it soft.
        background = screen_background(platform.upscale_image, surface->renderer().device(), std::move(background),
                                       upscale_mode, target_size.first, target_size.second, max_side);
        auto made = quillon::build_atlas(std::move(background), true, aspect_of(target_size), std::nullopt, *skin,
                                         max_side, storyboard_slots(*this));
        if (!made) {
            write_event(*event_out, Event::Error{fmt::format("加载皮肤失败: {}", made.error().message())});
            return;
        }
        if (auto uploaded = surface->renderer().upload_atlas(*made); !uploaded) {
            write_event(*event_out, Event::Error{fmt::format("加载皮肤失败: {}", uploaded.error().message())});
            return;
        }
        made->pixels = {};
        built = std::move(*made);
    }

    if (last_load) {
        last_load->skin = folder;
        last_load->force_colours = force_colours;
    }
    if (model && model.use_count() == 1) model->apply_combo_colours(*skin, force_colours);
    if (built) {
        atlas = std::move(*built);
        if (scene) {
            scene->builtin_skin = !skin->is_legacy();
            scene->drop_skin_caches();
        }
    }
    loaded_skin = std::move(*skin);
    swap_hitsounds();
}

void WallApp::set_skin_colours(bool force_colours) {
    if (last_load) last_load->force_colours = force_colours;
    if (!loaded_skin) return;
    if (model && model.use_count() == 1) model->apply_combo_colours(*loaded_skin, force_colours);
    if (scene) scene->drop_skin_caches();
}

void WallApp::swap_hitsounds() {
    if (sample_keys.empty() || !last_load || !loaded_skin) return;
    const LoadRequest request = *last_load;
    std::unique_ptr<quillon::hitsound::SampleLookup> beatmap_samples;
    if (beatmap_hitsounds && map_source) {
        if (const auto* list = std::get_if<ListSource>(&*map_source)) {
            beatmap_samples = std::make_unique<SetSampleLookup>(list->files);
        } else if (const auto dir = std::get<FolderSource>(*map_source).beatmap_file.parent_path(); !dir.empty()) {
            beatmap_samples = std::make_unique<quillon::hitsound::FolderFiles>(quillon::hitsound::list_folder_files(dir));
        }
    }
    const std::string skin_folder = request.skin.value_or("");
    auto sounds = load_sample_sounds(sample_cache, decoded_sounds, sample_keys, skin_folder, request.path,
                                     beatmap_samples.get(), *loaded_skin);
    log::info(log_target, "谱面音效热切换: {} 采样(谱面层{})", sounds.size(), beatmap_hitsounds ? "开" : "关");
    sample_sounds = std::move(sounds);
    // The loops start again with the new samples at the next tick; one-shots finish as they are.
    stop_loops();
}

void WallApp::swap_upscaler(quillon::UpscaleMode mode) {
    if (!surface) return;
    if (scene && scene->storyboard_owns_background) return;
    if (!model || !model->background || !map_source) return;
    auto image = decode_background();
    if (!image) return;
    const std::uint32_t max_side = quillon::max_texture_size(surface->renderer().device());
    auto upscaled = screen_background(platform.upscale_image, surface->renderer().device(), std::move(image), mode,
                                      target_size.first, target_size.second, max_side);
    if (!upscaled || !loaded_skin) return;
    auto made = quillon::build_atlas(std::move(upscaled), true, aspect_of(target_size), std::nullopt, *loaded_skin,
                                     max_side, storyboard_slots(*this));
    if (!made) return;
    log::info(log_target, "超分热换({}): 图集重打包 {}x{}", quillon::to_string(mode), made->width, made->height);
    if (auto uploaded = surface->renderer().upload_atlas(*made); !uploaded) return;
    made->pixels = {};
    atlas = std::move(*made);
}

} // namespace lumo::wall
