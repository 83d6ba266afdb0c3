#pragma once
// The GPU programs of the 2D renderer, compiled once per device. The scene program serves both
// scene pipelines; a pipeline here is a program drawn with a blend state.

#include "platform/gpu/device.hpp"

#include <cstdint>

namespace quillon {

struct ScenePrograms {
    lumo::gpu::Program scene;         // vs_main + fs_main
    lumo::gpu::Program body_prepass;  // vs_body_pre + fs_body_pre
    lumo::gpu::Program body_main;     // vs_main + fs_body_main
};

// The blend of each pipeline: the two scene pipelines, indexed by a run's additive flag; the body
// composite blends like the normal one, and the prepass keeps the minimum.
inline constexpr lumo::gpu::Blend kSceneBlend[2] = {lumo::gpu::Blend::PremultipliedOver, lumo::gpu::Blend::Additive};
inline constexpr lumo::gpu::Blend kBodyPrepassBlend = lumo::gpu::Blend::Min;
inline constexpr lumo::gpu::Blend kBodyMainBlend = lumo::gpu::Blend::PremultipliedOver;

// Compiles the scene programs and writes the target size into their `screen_size`, once.
lumo::Result<ScenePrograms> create_scene_programs(lumo::gpu::Device& device, std::uint32_t width,
                                                  std::uint32_t height);
lumo::Result<lumo::gpu::Program> create_blit_program(lumo::gpu::Device& device);

} // namespace quillon
