#pragma once
// The GPU upscaler: turns a source texture into an RGBA8 texture of an exact target size, by
// FSR 1.0 (edge-adaptive upsampling, then sharpening) or by an Anime4K chain at ×2 followed by
// a bilinear fit. Everything is built on the first run that needs it and kept for the
// Upscaler's life; the output texture is kept while the target size holds.
//
// It runs compute dispatches on the device at once: a run's parameters are set just before the
// dispatches that read them, so two runs in a row each see their own.

#include "platform/gpu/device.hpp"
#include "platform/sys/error.hpp"
#include "quillon/lib/upscale.hpp"

#include <cstdint>
#include <memory>
#include <optional>

namespace sablemere::render {

inline constexpr std::string_view upscale_log_target = "sablemere::render::upscale";

// A texture the Upscaler owns: valid until the Upscaler replaces it (the output generation
// counts those replacements) or ends.
struct UpscaleOutput {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    lumo::gpu::Texture texture;
};

class Anime4kChain;

class Upscaler {
public:
    // Builds nothing: creation costs nothing on the GPU. The device must outlive the Upscaler.
    Upscaler(lumo::gpu::Device& device, quillon::UpscaleMode mode);
    ~Upscaler();
    Upscaler(const Upscaler&) = delete;
    Upscaler& operator=(const Upscaler&) = delete;

    // Enlarges (or shrinks) the source, an RGBA texture that can be sampled, to exactly
    // target_width × target_height. The mode is Fsr1 or Anime4K; Off is its owners' business.
    lumo::Result<UpscaleOutput> run(lumo::gpu::Texture source, std::uint32_t target_width,
                                    std::uint32_t target_height);

    // One bilinear pass from source onto the destination, an RGBA8 texture of the given size,
    // alpha carried through.
    lumo::Result<void> fit(lumo::gpu::Texture source, lumo::gpu::Texture destination, std::uint32_t source_width,
                           std::uint32_t source_height, std::uint32_t destination_width,
                           std::uint32_t destination_height);

    // How many times the output texture was made anew; 0 before the first run.
    std::uint64_t output_generation() const { return output_generation_; }
    quillon::UpscaleMode mode() const { return mode_; }
    // The Anime4K chain of the last run, none under Fsr1 or before a run.
    const Anime4kChain* chain() const { return chain_.get(); }

private:
    struct FsrPasses {
        lumo::gpu::Program easu;
        lumo::gpu::Program rcas;
    };
    lumo::Result<UpscaleOutput> texture_of(std::optional<UpscaleOutput>& slot, std::uint32_t width,
                                           std::uint32_t height, bool count);
    lumo::Result<void> run_fsr(lumo::gpu::Texture source, std::uint32_t source_width, std::uint32_t source_height,
                               const UpscaleOutput& output);
    lumo::Result<void> run_anime4k(lumo::gpu::Texture source, std::uint32_t source_width,
                                   std::uint32_t source_height, const UpscaleOutput& output);

    lumo::gpu::Device& device_;
    quillon::UpscaleMode mode_;
    std::unique_ptr<Anime4kChain> chain_;
    std::optional<UpscaleOutput> output_;
    std::optional<FsrPasses> fsr_;
    std::optional<UpscaleOutput> intermediate_;
    std::optional<lumo::gpu::Program> fit_;
    std::uint64_t output_generation_ = 0;
    bool substitution_logged_ = false;
};

} // namespace sablemere::render
