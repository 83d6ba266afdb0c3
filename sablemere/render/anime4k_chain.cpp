/*
 * Turns a preset and size into an ordered list of stages, then into compute dispatches bound to
 * textures, which can be recorded repeatedly without rebuilding. While building, a current texture
 * and its width and height pass from stage to stage: restoring replaces the texture, upscaling
 * also doubles the size. Brightness statistics are taken from the source at the start but applied
 * after the last network. Textures belong to the chain from the moment they are created, so a
 * failed build releases them through the destructor.
 */
#include "sablemere/render/anime4k_chain.hpp"

#include "sablemere/render/anime4k_shaders.hpp"
#include "sablemere/render/anime4k_weights.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <map>

namespace sablemere::render {
namespace {

using quillon::Anime4kPreset;
using quillon::Anime4kSize;
using lumo::gpu::Filter;
using lumo::gpu::Texture;

// The clamp has no network, and its fallback to Restore is not a real mapping. Both paths into
// this function test for the clamp first, and new callers must do the same.
anime4k::Network network_of(Anime4kStage stage) {
    switch (stage) {
    case Anime4kStage::Restore: return anime4k::Network::Restore;
    case Anime4kStage::RestoreSoft: return anime4k::Network::RestoreSoft;
    case Anime4kStage::Upscale: return anime4k::Network::Upscale;
    case Anime4kStage::UpscaleDenoise: return anime4k::Network::UpscaleDenoise;
    case Anime4kStage::ClampHighlights: break;
    }
    return anime4k::Network::Restore;
}

// Null means that this network has no table at this size; the size search depends on that answer.
const anime4k::Weights* find(anime4k::Network network, Anime4kSize size) {
    for (const auto& w : anime4k::networks())
        if (w.network == network && w.size == size) return &w;
    return nullptr;
}

// The shipped size nearest below the one asked, else the nearest above.
Anime4kSize shipped(Anime4kStage stage, Anime4kSize asked) {
    // The loops walk the enumerators as integers, so sizes must stay numbered from 0 in ascending
    // order with Ul last. A smaller size wins even if a larger one is closer: asked L with S and
    // Vl present gives S.
    const auto network = network_of(stage);
    for (int s = static_cast<int>(asked); s >= 0; --s)
        if (find(network, static_cast<Anime4kSize>(s))) return static_cast<Anime4kSize>(s);
    for (int s = static_cast<int>(asked) + 1; s <= static_cast<int>(Anime4kSize::Ul); ++s)
        if (find(network, static_cast<Anime4kSize>(s))) return static_cast<Anime4kSize>(s);
    // With no size present the request is returned as it came; the weights lookup then yields null
    // and the build reports the failure.
    return asked;
}

// Size for the second restore of the two-network presets. It is not strictly one step down: Ul and
// Vl both give L, and S stays S.
Anime4kSize next_smaller(Anime4kSize size) {
    switch (size) {
    case Anime4kSize::S:
    case Anime4kSize::M: return Anime4kSize::S;
    case Anime4kSize::L: return Anime4kSize::M;
    case Anime4kSize::Vl:
    case Anime4kSize::Ul: return Anime4kSize::L;
    }
    return size;
}

} // namespace

// These names go into dispatch labels and error texts; "?" covers a value outside the enumeration.
std::string_view to_string(Anime4kStage stage) {
    switch (stage) {
    case Anime4kStage::ClampHighlights: return "clamp_highlights";
    case Anime4kStage::Restore: return "restore";
    case Anime4kStage::RestoreSoft: return "restore_soft";
    case Anime4kStage::Upscale: return "upscale";
    case Anime4kStage::UpscaleDenoise: return "upscale_denoise";
    }
    return "?";
}

// The clamp leads because its statistics must come from the untouched source. Each preset then
// adds exactly one upscaling stage, which the final size check in the build relies on. Aa at Vl,
// for example, asks for clamp, Restore Vl, Upscale Vl, Restore L.
std::vector<Anime4kStageRun> anime4k_stages(Anime4kPreset preset, Anime4kSize size) {
    std::vector<Anime4kStage> stages{Anime4kStage::ClampHighlights};
    // Kept parallel to the stages: the same index in both vectors describes one stage. The clamp's
    // size is merely carried along.
    std::vector<Anime4kSize> sizes{size};
    const auto add = [&](Anime4kStage stage, Anime4kSize s) {
        stages.push_back(stage);
        sizes.push_back(s);
    };
    switch (preset) {
    case Anime4kPreset::A: add(Anime4kStage::Restore, size); add(Anime4kStage::Upscale, size); break;
    case Anime4kPreset::B: add(Anime4kStage::RestoreSoft, size); add(Anime4kStage::Upscale, size); break;
    case Anime4kPreset::C: add(Anime4kStage::UpscaleDenoise, size); break;
    case Anime4kPreset::Aa:
        add(Anime4kStage::Restore, size);
        add(Anime4kStage::Upscale, size);
        add(Anime4kStage::Restore, next_smaller(size));
        break;
    case Anime4kPreset::Bb:
        add(Anime4kStage::RestoreSoft, size);
        add(Anime4kStage::Upscale, size);
        add(Anime4kStage::RestoreSoft, next_smaller(size));
        break;
    case Anime4kPreset::Ca:
        add(Anime4kStage::UpscaleDenoise, size);
        add(Anime4kStage::Restore, next_smaller(size));
        break;
    }
    std::vector<Anime4kStageRun> runs;
    for (std::size_t i = 0; i < stages.size(); ++i) {
        // Substitution happens per stage, since two networks may be available in different sizes.
        // The clamp must bypass it, having no network to look up.
        const Anime4kSize run = stages[i] == Anime4kStage::ClampHighlights ? sizes[i] : shipped(stages[i], sizes[i]);
        runs.push_back({stages[i], sizes[i], run});
    }
    return runs;
}

const anime4k::Weights* anime4k_weights(Anime4kStage stage, Anime4kSize size) {
    return stage == Anime4kStage::ClampHighlights ? nullptr : find(network_of(stage), size);
}

// The source stays owned by the caller and must remain alive while the chain is recorded, as must
// the device, which is held by reference. Any failed step returns its error and no chain.
lumo::Result<std::unique_ptr<Anime4kChain>> Anime4kChain::build(lumo::gpu::Device& device, Anime4kPreset preset,
                                                                 Anime4kSize size, Texture source,
                                                                 std::uint32_t source_width,
                                                                 std::uint32_t source_height) {
    // The constructor is private, so std::make_unique could not reach it.
    std::unique_ptr<Anime4kChain> chain(new Anime4kChain(device));
    chain->source_ = source;
    chain->source_width_ = source_width;
    chain->source_height_ = source_height;
    chain->stages_ = anime4k_stages(preset, size);

    const auto texture = [&](std::string label, std::uint32_t w, std::uint32_t h) -> lumo::Result<Texture> {
        auto made = device.create_texture({std::move(label), w, h, lumo::gpu::TextureFormat::Rgba16Float});
        // Registered at once, so that an early return further down still destroys this texture.
        if (made) chain->textures_.push_back(*made);
        return made;
    };
    std::map<std::string, lumo::gpu::Program> programs;  // by shader text: equal passes share one
    const auto program = [&](std::string label, std::string source_text) -> lumo::Result<lumo::gpu::Program> {
        if (auto it = programs.find(source_text); it != programs.end()) return it->second;
        // The text is not moved here because it becomes the map key next. A shared program keeps
        // the label of the pass that first made it.
        auto made = device.create_compute_program({std::move(label), source_text});
        if (made) programs.emplace(std::move(source_text), *made);
        return made;
    };
    // Rounds up to the shaders' 8 x 8 workgroups: 1081 pixels give 136 groups, covering 1088. The
    // shaders discard the excess invocations.
    const auto groups = [](std::uint32_t pixels) { return (pixels + 7) / 8; };

    // Size of the current texture, not of the source: after upscaling, a later restore runs at the
    // doubled size.
    std::uint32_t w = source_width, h = source_height;
    Texture current = source;
    std::optional<Texture> stats;
    for (const Anime4kStageRun& stage : chain->stages_) {
        if (stage.stage == Anime4kStage::ClampHighlights) {
            auto across = texture("a4k stats across", w, h);
            if (!across) return std::unexpected(across.error());
            auto down = texture("a4k stats", w, h);
            if (!down) return std::unexpected(down.error());
            auto x = program("a4k stats across", anime4k::stats_shader(true));
            if (!x) return std::unexpected(x.error());
            auto y = program("a4k stats down", anime4k::stats_shader(false));
            if (!y) return std::unexpected(y.error());
            // The horizontal pass must come first: it converts colour to luma, and the vertical
            // pass reads that luma from the red channel.
            chain->dispatches_.push_back(
                {"a4k stats across", *x, {{"src", current, Filter::Nearest}}, {*across}, groups(w), groups(h)});
            chain->dispatches_.push_back(
                {"a4k stats down", *y, {{"src", *across, Filter::Nearest}}, {*down}, groups(w), groups(h)});
            // Kept for the end of the chain; the current texture is left as it was.
            stats = *down;
            continue;
        }
        const anime4k::Weights* weights = anime4k_weights(stage.stage, stage.run);
        if (!weights) return lumo::fail(fmt::format("no Anime4K {} network of any size", to_string(stage.stage)));
        const bool upscale = weights->network == anime4k::Network::Upscale ||
                             weights->network == anime4k::Network::UpscaleDenoise;
        // Starts afresh for each stage, so a pass can read the stage's input as MAIN and earlier
        // results of the same network, but nothing from another stage.
        std::map<std::string_view, Texture> features{{"MAIN", current}};
        std::vector<Texture> lasts;
        std::optional<Texture> restored;
        for (const anime4k::Pass& pass : weights->passes) {
            const bool output = pass.output == "output";
            const std::string label = fmt::format("a4k {} {} {}", to_string(stage.stage), quillon::to_string(stage.run),
                                                  pass.output);
            // Network passes keep the stage's input size. A fresh target per pass means no
            // dispatch reads the texture it writes.
            auto target = texture(label, w, h);
            if (!target) return std::unexpected(target.error());
            auto p = program(label, anime4k::conv_shader(pass, output));
            if (!p) return std::unexpected(p.error());
            lumo::gpu::DispatchCall call{label, *p, {}, {*target}, groups(w), groups(h)};
            for (std::size_t i = 0; i < pass.inputs.size(); ++i) {
                // Passes must be listed after those they read from. A name not yet produced fails
                // the build instead of leaving a sampler unbound.
                auto it = features.find(pass.inputs[i]);
                if (it == features.end()) return lumo::fail(fmt::format("{}: input {} is not made", label, pass.inputs[i]));
                call.textures.push_back({fmt::format("in{}", i), it->second, Filter::Nearest});
            }
            // The residual form of the shader declares this extra sampler and adds the network's
            // result to it.
            if (output) call.textures.push_back({"source", current, Filter::Nearest});
            chain->dispatches_.push_back(std::move(call));
            features[pass.output] = *target;
            if (output) restored = *target;
            if (pass.output.starts_with("conv2d_last_tf")) lasts.push_back(*target);
        }
        if (upscale) {
            // A residual layer holds four values per pixel, one for each pixel of a 2 x 2 block.
            // One layer serves red, green and blue alike; three give each its own.
            if (lasts.size() != 1 && lasts.size() != 3)
                return lumo::fail(fmt::format("{} ends in {} residual layers", weights->name, lasts.size()));
            const std::string label = fmt::format("a4k {} {} depth to space", to_string(stage.stage),
                                                  quillon::to_string(stage.run));
            auto target = texture(label, w * 2, h * 2);
            if (!target) return std::unexpected(target.error());
            auto p = program(label, anime4k::depth_to_space_shader(static_cast<int>(lasts.size())));
            if (!p) return std::unexpected(p.error());
            lumo::gpu::DispatchCall call{label, *p, {}, {*target}, groups(w * 2), groups(h * 2)};
            for (std::size_t i = 0; i < lasts.size(); ++i)
                call.textures.push_back({fmt::format("last{}", i), lasts[i], Filter::Nearest});
            // Linear, because this input has half the target's width and height and is enlarged by
            // sampling.
            call.textures.push_back({"source", current, Filter::Linear});
            chain->dispatches_.push_back(std::move(call));
            current = *target;
            w *= 2;
            h *= 2;
        } else {
            if (!restored) return lumo::fail(fmt::format("{} has no output layer", weights->name));
            current = *restored;
        }
    }
    // Applied at the final size, so highlights are limited after the last network has changed
    // them. The statistics still have the source's size, hence the linear filter.
    if (stats) {
        auto target = texture("a4k clamp highlights", w, h);
        if (!target) return std::unexpected(target.error());
        auto p = program("a4k clamp highlights", anime4k::clamp_shader());
        if (!p) return std::unexpected(p.error());
        chain->dispatches_.push_back({"a4k clamp highlights", *p,
                                      {{"src", current, Filter::Nearest}, {"stats", *stats, Filter::Linear}},
                                      {*target}, groups(w), groups(h)});
        current = *target;
    }
    // The reported output width and height are computed from the source's, so a chain ending at
    // another size would misreport its texture.
    if (w != source_width * 2 || h != source_height * 2)
        return lumo::fail(fmt::format("the Anime4K chain ends at {}x{}, not twice {}x{}", w, h, source_width,
                                      source_height));
    chain->output_ = current;
    return chain;
}

// The output is among these textures and dies with the chain; the source is not.
Anime4kChain::~Anime4kChain() {
    for (Texture t : textures_) device_.destroy(t);
}

// The stored order is the order of dependency: a dispatch reads the source or what earlier ones
// wrote.
void Anime4kChain::record() {
    for (const lumo::gpu::DispatchCall& call : dispatches_) device_.dispatch(call);
}

} // namespace sablemere::render
