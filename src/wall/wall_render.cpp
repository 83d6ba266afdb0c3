// The window and the render state of the loaded track: creating the window, building the
// drawing state for it, installing it, clearing it while a load works, and unloading.

#include "platform/gpu/window_surface.hpp"
#include "platform/sys/log.hpp"
#include "platform/window/refresh_rate.hpp"
#include "quillon/lib/build_atlas.hpp"
#include "quillon/lib/image_file.hpp"
#include "quillon/render/renderer.hpp"
#include "quillon/storyboard/trigger_events.hpp"
#include "src/wall/audio_pipeline.hpp"
#include "src/wall/clamp_unit.hpp"
#include "src/wall/log_target.hpp"
#include "src/wall/render_size.hpp"
#include "src/wall/storyboard_sounds.hpp"
#include "src/wall/storyboard_source.hpp"
#include "src/wall/wall_app.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace lumo::wall {
namespace {

// How long a build waits at most for the video's first frame, and for the storyboard's textures;
// what is not ready by then comes while drawing.
constexpr auto storyboard_warm_up = std::chrono::seconds(2);

// The debug window's size when no preview size is given.
constexpr std::uint32_t debug_width = 1280;
constexpr std::uint32_t debug_height = 720;

// The native handle of a window the GPU layer can draw on: an X11 window or a Wayland surface.
Result<gpu::NativeWindow> x11_handles(const window::Window& w) {
    auto handles = w.native_handles();
    if (!handles) return std::unexpected(handles.error());
    if (handles->wayland()) return *handles;
    if (handles->x11_display == nullptr || handles->x11_window == 0) return fail("非 X11 窗口");
    return *handles;
}

// The window's own surface.
Result<std::unique_ptr<gpu::Surface>> open_x11_surface(const window::Window& w) {
    auto handles = x11_handles(w);
    if (!handles) return fail(fmt::format("window handle: {}", handles.error().message()));
    auto surface = gpu::WindowSurface::create(*handles);
    if (!surface) return fail(fmt::format("初始化渲染失败: create surface: {}", surface.error().message()));
    return std::unique_ptr<gpu::Surface>(std::move(*surface));
}

} // namespace

Result<void> WallApp::open_window() {
    if (window) return {};
    if (!preview && !debug_window) {
        auto attached = open_wallpaper_window();
        if (!attached) return std::unexpected(attached.error());
        if (*attached) return {};
    }
    const std::uint32_t width = preview ? std::max<std::uint32_t>(preview->first, 1) : debug_width;
    const std::uint32_t height = preview ? std::max<std::uint32_t>(preview->second, 1) : debug_height;
    auto created = platform.loop.create_window(window::WindowAttributes{"lumo debug window", width, height, true, true, false});
    if (!created) return fail(fmt::format("创建调试窗口失败: {}", created.error().message()));
    // An off-screen surface needs no X11 window; the window's own surface does.
    auto handles = x11_handles(**created);
    if (!handles && !platform.open_surface) return std::unexpected(handles.error());
    attachment.reset();
    window_width = width;
    window_height = height;
    window = std::move(*created);
    window->set_visible(true);
    log::info(log_target, "窗口就绪(调试窗口): {}×{}", width, height);
    const auto hz = handles ? window::refresh_rate_hz(*handles) : std::nullopt;
    write_event(*event_out, Event::Ready{width, height, hz ? std::max<std::uint32_t>(*hz, 1) : 60});
    return {};
}

Result<RenderSession> WallApp::create_window(float start_ms) {
    if (auto opened = open_window(); !opened) return std::unexpected(opened.error());
    return build_render_state(start_ms);
}

Result<RenderSession> WallApp::build_render_state(float start_ms) {
    if (!window) return fail("无壁纸窗口");
    auto previous = std::move(surface);
    if (!map_source || !model || !loaded_skin) {
        surface = std::move(previous);
        return fail("会话缺谱面来源");
    }
    const auto [width, height] = render_size(window_width, window_height);
    if (height == 0 || width == 0) {
        surface = std::move(previous);
        return fail(fmt::format("窗口太小,无法渲染: {}×{}", window_width, window_height));
    }

    std::optional<sablemere::storyboard::PreparedStoryboard> prepared;
    if (storyboard_on) {
        const std::optional<std::string_view> background_name =
            model->background ? std::optional<std::string_view>(*model->background) : std::nullopt;
        auto loaded = load_set_storyboard(*map_source, background_name, ffprobe_path);
        log::info(log_target, "[load] storyboard: {}", storyboard_state_text(loaded, *map_source));
        prepared = std::move(loaded.prepared);
        if (prepared) {
            // The automatic play's events fire the trigger loops, against one budget for the
            // whole storyboard so that no script multiplies its commands without end.
            const auto events = quillon::storyboard::build_trigger_events(*model);
            tarnwick::storyboard::TriggerBudget budget;
            if (!events.empty()) {
                for (auto& sprite : prepared->timelines.sprites)
                    tarnwick::storyboard::Storyboard::resolve_triggers(sprite, events, budget);
            }
        }
        mark_load_step("storyboard");
    } else {
        log::info(log_target, "[load] storyboard: 关闭(跳过解析)");
    }
    // The first images the storyboard shows decode on workers while the atlas and the device
    // are made; the preload takes them up.
    std::optional<sablemere::render::PreloadHeadStart> preload_head;
    if (prepared) preload_head.emplace(prepared->store, prepared->timelines.sprites);
    const bool storyboard_background = prepared && prepared->background_in_storyboard;
    const std::optional<quillon::StoryboardSlots> slots =
        prepared ? std::optional(quillon::StoryboardSlots{width, height, prepared->has_overlay}) : std::nullopt;

    std::optional<quillon::RgbaImage> background;
    if (storyboard_background) {
        log::info(log_target, "[load] 背景: 故事板接管,跳过加载");
    } else if (model->background) {
        if (auto file = resolve_map_file(*map_source, *model->background)) {
            auto image = quillon::load_image_file(*file);
            if (image) {
                background = std::move(*image);
            } else {
                log::warn(log_target, "背景解码失败 {}: {}", *model->background, image.error().message());
            }
        }
    }
    const bool has_background = background.has_value();
    mark_load_step("background");

    const float aspect = static_cast<float>(width) / static_cast<float>(std::max(height, 1u));
    const bool reusable =
        previous && previous->renderer().width() == width && previous->renderer().height() == height;
    // A new surface is opened before the atlas is built, which needs its device's largest side.
    // The window takes one GPU surface at a time: the old one goes first.
    std::unique_ptr<gpu::Surface> fresh;
    if (!reusable) {
        sprite_program.reset();
        previous.reset();
        auto opened = platform.open_surface ? platform.open_surface(*window) : open_x11_surface(*window);
        if (!opened) return std::unexpected(opened.error());
        if (auto device = (*opened)->request_device(); !device)
            return fail(fmt::format("初始化渲染失败: 没有支持该窗口的 GPU 适配器({})", device.error().message()));
        fresh = std::move(*opened);
    }
    gpu::Device& device = reusable ? previous->renderer().device() : fresh->device();
    const std::uint32_t max_side = quillon::max_texture_size(device);
    mark_load_step("surface");

    // A background smaller than the screen is enlarged on the GPU before the atlas holds it.
    background = screen_background(platform.upscale_image, device, std::move(background), upscale_mode, width, height,
                                   max_side);
    auto atlas_built = quillon::build_atlas(std::move(background), true, aspect, std::nullopt, *loaded_skin,
                                            max_side, slots);
    if (!atlas_built) return std::unexpected(atlas_built.error());
    quillon::TextureAtlas built_atlas = std::move(*atlas_built);
    log::info(log_target, "图集: {}x{}({} MB,上限 {})", built_atlas.width, built_atlas.height,
              (static_cast<std::uint64_t>(built_atlas.width) * built_atlas.height * 4) >> 20, max_side);
    mark_load_step("atlas");

    std::unique_ptr<quillon::SurfaceRenderer> renderer;
    if (reusable) {
        log::info(log_target, "[load] 复用渲染设备,只换图集");
        if (auto uploaded = previous->renderer().upload_atlas(built_atlas); !uploaded) {
            return fail(fmt::format("初始化渲染失败: {}", uploaded.error().message()));
        }
        previous->resize(window_width, window_height);
        renderer = std::move(previous);
    } else {
        auto created = quillon::SurfaceRenderer::create(width, height, built_atlas, std::move(fresh));
        if (!created) return fail(fmt::format("初始化渲染失败: {}", created.error().message()));
        renderer = std::move(*created);
    }
    built_atlas.pixels = {};
    mark_load_step("textures");

    std::vector<StoryboardSound> sounds;
    if (prepared) {
        sounds = decode_storyboard_sounds(prepared->samples, *map_source);
        if (!sounds.empty()) log::info(log_target, "[load] SB 采样: {} 条", sounds.size());
        mark_load_step("storyboard sounds");
    }

    // Declared after the renderer: a build that fails from here drops the layer first.
    std::optional<sablemere::storyboard::StoryboardLayer> layer;
    if (prepared) {
        // The last layer's program on the same device: its pipelines are ready.
        auto created = sablemere::storyboard::StoryboardLayer::create(std::move(*prepared), renderer->renderer().device(),
                                                                      width, height, sprite_program);
        if (!created) return fail(fmt::format("初始化渲染失败: {}", created.error().message()));
        layer.emplace(std::move(*created));
        sprite_program = layer->renderer().program();
        layer->renderer().prime(renderer->renderer().atlas());
        layer->video().ffmpeg_path = ffmpeg_path;
        layer->video().video_enabled = video_on;
        layer->prewarm_video(start_ms, std::chrono::steady_clock::now() + storyboard_warm_up);
        // The upscale mode of the video, then the warmed-up frame again through it.
        layer->set_upscale(upscale_mode, width, height);
        layer->dim = clamp_unit(bg_opacity);
        mark_load_step("storyboard layer");
        const auto preload_start = std::chrono::steady_clock::now();
        const std::size_t preloaded = layer->renderer().preload_storyboard(
            layer->store(), layer->timelines().sprites, preload_start + storyboard_warm_up, &*preload_head);
        if (preloaded > 0) {
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - preload_start;
            log::info(log_target, "[load] SB 贴图预取 {} 张({:.2f}s)", preloaded, took.count());
        }
        mark_load_step("storyboard preload");
    }

    quillon::scene::Scene built_scene = new_scene(width, height);
    built_scene.builtin_skin = !loaded_skin->is_legacy();
    built_scene.background_loaded = has_background;
    built_scene.background_opacity = has_background ? std::optional<float>(clamp_unit(bg_opacity)) : std::nullopt;
    built_scene.storyboard_present = layer ? std::optional<float>(clamp_unit(bg_opacity)) : std::nullopt;
    built_scene.storyboard_owns_background = layer && storyboard_background;
    built_scene.storyboard_overlay = layer && layer->has_overlay();

    return RenderSession{.scene = std::move(built_scene),
                         .surface = std::move(renderer),
                         .storyboard_layer = std::move(layer),
                         .storyboard_sounds = std::move(sounds),
                         .atlas = std::move(built_atlas),
                         .render_size = {width, height}};
}

void WallApp::install_render_state(RenderSession session) {
    session.surface->resize(window_width, window_height);
    // The old layer's GPU objects belong to the old surface's device: they go before it.
    storyboard_layer.reset();
    surface = std::move(session.surface);
    // The layer holds its device by reference: it is moved in, never assigned.
    if (session.storyboard_layer) storyboard_layer.emplace(std::move(*session.storyboard_layer));
    stop_storyboard_sounds();
    storyboard_sounds = std::move(session.storyboard_sounds);
    storyboard_sound_cursor = 0;
    atlas = std::move(session.atlas);
    scene = std::move(session.scene);
    target_size = session.render_size;
}

void WallApp::clear_render_state() {
    if (surface) {
        batch.clear();
        surface->present(batch, {0.0, 0.0, 0.0, 1.0});
    }
    storyboard_layer.reset();
    atlas.reset();
    scene.reset();
}

void WallApp::unload() {
    storyboard_layer.reset();
    sprite_program.reset();
    surface.reset();
    scene.reset();
    model.reset();
    atlas.reset();
    loaded_skin.reset();
    map_source.reset();
    window.reset();
    attachment.reset();
    music.reset();
    hitsound_events.clear();
    sample_sounds.clear();
    hitsound_cursor = 0;
    stop_storyboard_sounds();
    storyboard_sounds.clear();
    storyboard_sound_cursor = 0;
    looping_sounds.clear();
    sample_keys.clear();
    stop_loops();
    if (audio) audio->stop_music();
}

} // namespace lumo::wall
