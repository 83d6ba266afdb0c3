/*
 * Brings a GPU texture to a requested size with compute passes, by FSR or by an Anime4K chain
 * followed by a scaling pass. Calls go through run, which checks its input, obtains the output
 * texture and hands over to the path of the mode. Programs and the chain are built on first use
 * and kept, and textures are kept until another size is asked for. The returned texture still
 * belongs to the upscaler and goes with it.
 */
#include "sablemere/render/upscaler.hpp"

#include "sablemere/render/anime4k_chain.hpp"
#include "sablemere/render/shaders.hpp"

#include "platform/sys/log.hpp"

#include <fmt/format.h>

namespace sablemere::render {
namespace {

using lumo::gpu::Filter;
using lumo::gpu::Texture;

// Rounds up so that a partial group at the edge is still dispatched: 1920 pixels need 240 groups,
// 1081 need 136.
std::uint32_t groups(std::uint32_t pixels) { return (pixels + 7) / 8; }

lumo::Result<lumo::gpu::Program> compute(lumo::gpu::Device& device, std::string label, std::string_view source) {
    return device.create_compute_program({std::move(label), std::string(source)});
}

} // namespace

Upscaler::Upscaler(lumo::gpu::Device& device, quillon::UpscaleMode mode) : device_(device), mode_(mode) {}

Upscaler::~Upscaler() {
    if (output_) device_.destroy(output_->texture);
    if (intermediate_) device_.destroy(intermediate_->texture);
}

// Reuses the slot's texture when the size matches and replaces it otherwise. Replacing destroys
// the old texture, so a handle kept from an earlier call is then dead.
lumo::Result<UpscaleOutput> Upscaler::texture_of(std::optional<UpscaleOutput>& slot, std::uint32_t width,
                                                 std::uint32_t height, bool count) {
    if (slot && slot->width == width && slot->height == height) return *slot;
    // Emptied before the new texture is made: if that fails, the slot does not hold a destroyed
    // texture that the destructor would destroy again.
    if (slot) {
        device_.destroy(slot->texture);
        slot.reset();
    }
    auto texture = device_.create_texture({"upscale out", width, height, lumo::gpu::TextureFormat::Rgba8});
    if (!texture) return std::unexpected(texture.error());
    slot = UpscaleOutput{width, height, *texture};
    // Set for the output slot alone, so the generation changes when a new output texture is made
    // and not when the intermediate one is.
    if (count) ++output_generation_;
    return *slot;
}

lumo::Result<UpscaleOutput> Upscaler::run(Texture source, std::uint32_t target_width, std::uint32_t target_height) {
    const auto described = device_.describe(source);
    if (!described) return lumo::fail("upscale source is not a texture of this device");
    if (target_width == 0 || target_height == 0)
        return lumo::fail(fmt::format("upscale target {}x{} has no pixels", target_width, target_height));
    auto output = texture_of(output_, target_width, target_height, true);
    if (!output) return output;
    lumo::Result<void> ran;
    switch (mode_.kind) {
    case quillon::UpscaleMode::Kind::Fsr1: ran = run_fsr(source, described->width, described->height, *output); break;
    case quillon::UpscaleMode::Kind::Anime4k:
        ran = run_anime4k(source, described->width, described->height, *output);
        break;
    case quillon::UpscaleMode::Kind::Off: return lumo::fail("no upscaler runs under Off");
    }
    if (!ran) return std::unexpected(ran.error());
    return *output;
}

lumo::Result<void> Upscaler::run_fsr(Texture source, std::uint32_t source_width, std::uint32_t source_height,
                                     const UpscaleOutput& output) {
    // Stored only once both programs exist; after a failure the next run tries again.
    if (!fsr_) {
        auto easu = compute(device_, "fsr easu", shaders::fsr_easu());
        if (!easu) return std::unexpected(easu.error());
        auto rcas = compute(device_, "fsr rcas", shaders::fsr_rcas());
        if (!rcas) return std::unexpected(rcas.error());
        fsr_ = FsrPasses{*easu, *rcas};
    }
    auto intermediate = texture_of(intermediate_, output.width, output.height, false);
    if (!intermediate) return std::unexpected(intermediate.error());
    const float resolution[4] = {static_cast<float>(source_width), static_cast<float>(source_height),
                                 static_cast<float>(output.width), static_cast<float>(output.height)};
    if (auto set = device_.set_uniform(fsr_->easu, "resolution", resolution); !set) return set;
    // Enlarges into the intermediate texture, which already has the output's size.
    device_.dispatch({"fsr easu", fsr_->easu, {{"input_tex", source, Filter::Linear}}, {intermediate->texture},
                      groups(output.width), groups(output.height)});
    // Has to follow the first dispatch, whose result it reads. Source and destination are the same
    // size, so nearest sampling fetches exact pixels.
    device_.dispatch({"fsr rcas", fsr_->rcas, {{"input_tex", intermediate->texture, Filter::Nearest}},
                      {output.texture}, groups(output.width), groups(output.height)});
    return {};
}

lumo::Result<void> Upscaler::run_anime4k(Texture source, std::uint32_t source_width, std::uint32_t source_height,
                                         const UpscaleOutput& output) {
    // A chain is tied to its source texture and size, so a change in either rebuilds it. The old
    // one is dropped first, and a failed build leaves none behind.
    if (!chain_ || !chain_->built_for(source, source_width, source_height)) {
        chain_.reset();
        auto chain = Anime4kChain::build(device_, mode_.preset, mode_.size, source, source_width, source_height);
        if (!chain) return std::unexpected(chain.error());
        chain_ = std::move(*chain);
        // Checked once in the upscaler's life, so rebuilding the chain for another source does not
        // repeat the messages.
        if (!substitution_logged_) {
            substitution_logged_ = true;
            for (const Anime4kStageRun& s : chain_->stages())
                if (s.asked != s.run)
                    lumo::log::info(upscale_log_target, "Anime4K {} ({}) is not shipped: running {} ({})",
                                    to_string(s.stage), quillon::to_string(s.asked), to_string(s.stage),
                                    quillon::to_string(s.run));
        }
    }
    // The networks are recorded before the fit that reads their output. The chain's own output
    // size need not be the target's, so the last pass scales it up or down.
    chain_->record();
    return fit(chain_->output(), output.texture, chain_->output_width(), chain_->output_height(), output.width,
               output.height);
}

lumo::Result<void> Upscaler::fit(Texture source, Texture destination, std::uint32_t source_width,
                                 std::uint32_t source_height, std::uint32_t destination_width,
                                 std::uint32_t destination_height) {
    if (!fit_) {
        auto program = compute(device_, "scale fit", shaders::scale());
        if (!program) return std::unexpected(program.error());
        fit_ = *program;
    }
    // Source size first, then destination size, set before the dispatch that uses them.
    const float params[4] = {static_cast<float>(source_width), static_cast<float>(source_height),
                             static_cast<float>(destination_width), static_cast<float>(destination_height)};
    if (auto set = device_.set_uniform(*fit_, "params", params); !set) return set;
    device_.dispatch({"scale fit", *fit_, {{"src_tex", source, Filter::Linear}}, {destination},
                      groups(destination_width), groups(destination_height)});
    return {};
}

} // namespace sablemere::render
