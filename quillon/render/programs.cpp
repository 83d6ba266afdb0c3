/*
 * Compiles the renderer's shader pairs on a given device and returns the first error met. The
 * scene programs also get the target size here, while the blit program needs no such setup.
 */
#include "quillon/render/programs.hpp"

#include "quillon/render/blit_shader.hpp"
#include "quillon/render/scene_shader.hpp"

namespace quillon {

using lumo::Result;
namespace gpu = lumo::gpu;

namespace {

Result<gpu::Program> create(gpu::Device& device, std::string label, std::string_view vs, std::string_view fs,
                            gpu::VertexLayout layout) {
    return device.create_program({std::move(label), std::string(vs), std::string(fs), std::move(layout)});
}

} // namespace

Result<ScenePrograms> create_scene_programs(gpu::Device& device, std::uint32_t width, std::uint32_t height) {
    // This program and the body composite share a vertex shader and layout, which lets their
    // vertices lie in one buffer.
    auto scene = create(device, "scene pipeline", scene_vs_main, scene_fs_main, scene_vertex_layout());
    if (!scene) return std::unexpected(scene.error());
    auto prepass = create(device, "body prepass", scene_vs_body_pre, scene_fs_body_pre, body_vertex_layout());
    if (!prepass) return std::unexpected(prepass.error());
    auto main = create(device, "body main", scene_vs_main, scene_fs_body_main, scene_vertex_layout());
    if (!main) return std::unexpected(main.error());
    const float size[2] = {static_cast<float>(width), static_cast<float>(height)};
    // A uniform belongs to one program, so each of the three needs its own write.
    for (gpu::Program program : {*scene, *prepass, *main}) {
        if (auto set = device.set_uniform(program, "screen_size", size); !set) return std::unexpected(set.error());
    }
    return ScenePrograms{*scene, *prepass, *main};
}

Result<gpu::Program> create_blit_program(gpu::Device& device) {
    // The layout is empty because the vertex shader picks its corners by gl_VertexID.
    return create(device, "blit pipeline", blit_vs_main, blit_fs_main, {});
}

} // namespace quillon
