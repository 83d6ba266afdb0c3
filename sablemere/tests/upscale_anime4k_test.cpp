// The Anime4K chains: which networks each preset and size runs (with the sizes the package does
// not ship substituted), the chains on the GPU against the CPU reference with the same weights,
// and when a chain is rebuilt.

#include "sablemere/render/anime4k_chain.hpp"
#include "sablemere/render/anime4k_weights.hpp"
#include "sablemere/render/upscale_reference.hpp"
#include "sablemere/render/upscaler.hpp"
#include "sablemere/tests/upscale_gpu.hpp"

#include "platform/gpu/recording_device.hpp"
#include "tools/testing/log_capture.hpp"

#include <gtest/gtest.h>

namespace sablemere::render {
namespace {

using quillon::Anime4kPreset;
using quillon::Anime4kSize;
using quillon::RgbaImage;
using quillon::UpscaleMode;
using S = Anime4kSize;
using St = Anime4kStage;

// The tables in the test below are indexed by the enum's value, with S at 0 up to Ul at 4, so a
// new size needs an entry in each of them.
constexpr Anime4kSize kNetworkSizes[] = {S::S, S::M, S::L, S::Vl, S::Ul};
constexpr Anime4kPreset kPresets[] = {Anime4kPreset::A, Anime4kPreset::Aa, Anime4kPreset::B,
                                      Anime4kPreset::Bb, Anime4kPreset::C, Anime4kPreset::Ca};

TEST(Anime4kStages, EveryPresetAndSizeRunsItsNetworksWithTheShippedSizes) {
    // What runs for each size asked (S, M, L, Vl, Ul), by network.
    const auto run = [](St stage, S asked) {
        constexpr S restore[] = {S::M, S::M, S::M, S::Vl, S::Ul};
        constexpr S soft[] = {S::M, S::M, S::M, S::Vl, S::Vl};
        const auto i = static_cast<std::size_t>(asked);
        switch (stage) {
        case St::Restore:
        case St::Upscale: return restore[i];
        case St::RestoreSoft: return soft[i];
        case St::UpscaleDenoise: return S::Vl;
        case St::ClampHighlights: return asked;
        }
        return asked;
    };
    // The restore that follows the upscale asks for a smaller size: M asks for S, L for M, and
    // both Vl and Ul for L. S has nothing below it and stays S.
    constexpr S next_smaller[] = {S::S, S::S, S::M, S::L, S::L};
    for (Anime4kPreset preset : kPresets) {
        for (S size : kNetworkSizes) {
            const S smaller = next_smaller[static_cast<std::size_t>(size)];
            // Each preset starts with the clamp, and the order matters because stages are compared
            // by index. Aa at Ul gives clamp Ul, restore Ul, upscale Ul and restore L, and that
            // last one runs M.
            std::vector<std::pair<St, S>> asked{{St::ClampHighlights, size}};
            switch (preset) {
            case Anime4kPreset::A: asked.insert(asked.end(), {{St::Restore, size}, {St::Upscale, size}}); break;
            case Anime4kPreset::B: asked.insert(asked.end(), {{St::RestoreSoft, size}, {St::Upscale, size}}); break;
            case Anime4kPreset::C: asked.insert(asked.end(), {{St::UpscaleDenoise, size}}); break;
            case Anime4kPreset::Aa:
                asked.insert(asked.end(), {{St::Restore, size}, {St::Upscale, size}, {St::Restore, smaller}});
                break;
            case Anime4kPreset::Bb:
                asked.insert(asked.end(), {{St::RestoreSoft, size}, {St::Upscale, size}, {St::RestoreSoft, smaller}});
                break;
            case Anime4kPreset::Ca: asked.insert(asked.end(), {{St::UpscaleDenoise, size}, {St::Restore, smaller}}); break;
            }
            const auto stages = anime4k_stages(preset, size);
            ASSERT_EQ(stages.size(), asked.size());
            for (std::size_t i = 0; i < stages.size(); ++i) {
                SCOPED_TRACE(::testing::Message() << quillon::to_string(UpscaleMode::anime4k(preset, size)) << " stage " << i);
                EXPECT_EQ(stages[i].stage, asked[i].first);
                EXPECT_EQ(stages[i].asked, asked[i].second);
                EXPECT_EQ(stages[i].run, run(asked[i].first, asked[i].second));
                // Whatever size is substituted must have weights. The clamp is left out of this
                // lookup.
                if (stages[i].stage != St::ClampHighlights) {
                    EXPECT_NE(anime4k_weights(stages[i].stage, stages[i].run), nullptr);
                }
            }
        }
    }
    // The sum of the tables above: restore and upscale at M, Vl and Ul, soft restore at M and Vl,
    // and denoising upscale at Vl.
    EXPECT_EQ(anime4k::networks().size(), 9u);
}

// RecordingDevice lists the programs and dispatches it is given, so rebuilds can be seen without a
// GPU: an unchanged program count means that the chain was reused, a larger one that it was built
// again.
TEST(Anime4kChain, ANewSourceSizeRebuildsTheChainAndTheSameSizeReusesIt) {
    lumo::testing::LogCapture log;
    lumo::gpu::RecordingDevice device;
    auto small = device.create_texture({"source", 8, 6});
    auto other = device.create_texture({"source", 10, 6});
    ASSERT_TRUE(small && other);
    Upscaler upscaler(device, UpscaleMode::anime4k(Anime4kPreset::Ca, S::S));
    ASSERT_TRUE(upscaler.run(*small, 16, 12));
    const Anime4kChain* first = upscaler.chain();
    const std::size_t programs = device.programs.size();
    ASSERT_TRUE(upscaler.run(*small, 16, 12));
    EXPECT_EQ(upscaler.chain(), first);
    EXPECT_EQ(device.programs.size(), programs);
    ASSERT_TRUE(upscaler.run(*other, 16, 12));
    // The count is compared and not the chain's address, since a new chain may be placed where the
    // old one was.
    EXPECT_GT(device.programs.size(), programs) << "the chain was not rebuilt";
    // Twice the new source width of 10; getting from there to the target's 16 is left to the fit.
    EXPECT_EQ(upscaler.chain()->output_width(), 20u);
    // The target stayed 16 × 12 over the three runs, so the generation stays at 1 although the
    // chain was rebuilt.
    EXPECT_EQ(upscaler.output_generation(), 1u);
    // The stand-in sizes are told once per Upscaler, at Info.
    EXPECT_EQ(log.count("Anime4K upscale_denoise (S) is not shipped: running upscale_denoise (Vl)"), 1u);
    // Ca at S asks for restore at S, as there is no smaller size. Two chains were built by now,
    // yet the message came once.
    EXPECT_EQ(log.count("Anime4K restore (S) is not shipped: running restore (M)"), 1u);
    EXPECT_TRUE(log.has(lumo::log::Level::Info, upscale_log_target,
                        "Anime4K restore (S) is not shipped: running restore (M)"));
    // The chain's last dispatch writes twice the source; the fit then writes the target.
    ASSERT_FALSE(device.dispatches.empty());
    EXPECT_EQ(device.dispatches.back().label, "scale fit");
    EXPECT_EQ(device.dispatches.back().images, std::vector<std::string>{"upscale out"});
    EXPECT_TRUE(device.faults.empty());
}

class Anime4kGpuTest : public ::testing::Test {
protected:
    void SetUp() override {
        SABLEMERE_OPEN_GPU(surface);
        // Device errors arrive through this callback and are gathered, so that a test can check at
        // its end that none came.
        surface->device().set_error_handler([this](std::string_view m) { faults.emplace_back(m); });
    }
    std::unique_ptr<lumo::gpu::OffscreenSurface> surface;
    std::vector<std::string> faults;
};

// Each mode against the reference, from the sources 16 × 12 and 13 × 9 to targets that are not
// multiples of 8 in the second case.
void expect_matches_reference(lumo::gpu::Device& device, const std::vector<UpscaleMode>& modes) {
    struct Sizes {
        std::uint32_t sw, sh, tw, th;
    };
    // The chain doubles the source. 16 × 12 becomes 32 × 24, already the target, while 13 × 9
    // becomes 26 × 18 and the fit has to stretch it to 27 × 19.
    constexpr Sizes sizes[] = {{16, 12, 32, 24}, {13, 9, 27, 19}};
    for (const Sizes& s : sizes) {
        const RgbaImage source = testing::test_picture(s.sw, s.sh, true);
        auto texture = device.create_texture({"source", s.sw, s.sh});
        ASSERT_TRUE(texture);
        ASSERT_TRUE(device.write_texture(*texture, source.rgba));
        for (const UpscaleMode& mode : modes) {
            SCOPED_TRACE(::testing::Message() << quillon::to_string(mode) << " " << s.sw << "x" << s.sh);
            Upscaler upscaler(device, mode);
            auto out = upscaler.run(*texture, s.tw, s.th);
            ASSERT_TRUE(out.has_value()) << out.error().message();
            auto pixels = device.read_pixels(out->texture);
            ASSERT_TRUE(pixels.has_value());
            // The reference stays in floats through the chain and the fit and turns into bytes
            // once, at the end. The GPU may differ from it by 2 levels out of 255.
            const auto chain = reference::anime4k_chain(mode.preset, mode.size, reference::to_float(source));
            const RgbaImage expected = reference::to_bytes(reference::fit(chain, s.tw, s.th));
            EXPECT_LE(testing::worst_difference(RgbaImage{*pixels, s.tw, s.th}, expected), 2);
        }
        device.destroy(*texture);
    }
}

// At M the presets reach four networks: restore, soft restore and upscale at M, and denoising
// upscale at Vl.
TEST_F(Anime4kGpuTest, EveryPresetAtMMatchesTheReference) {
    std::vector<UpscaleMode> modes;
    for (Anime4kPreset preset : kPresets) modes.push_back(UpscaleMode::anime4k(preset, S::M));
    expect_matches_reference(surface->device(), modes);
    // front() is evaluated only when the expectation fails, and then there is at least one error
    // to show.
    EXPECT_TRUE(faults.empty()) << faults.front();
}

// A at Vl and at Ul adds restore and upscale in both sizes, and B at Vl adds the soft restore: the
// other five networks.
TEST_F(Anime4kGpuTest, TheVeryLargeAndUltraLargeNetworksMatchTheReference) {
    // With the presets at M these reach all nine shipped networks.
    expect_matches_reference(surface->device(), {UpscaleMode::anime4k(Anime4kPreset::A, S::Vl),
                                                 UpscaleMode::anime4k(Anime4kPreset::A, S::Ul),
                                                 UpscaleMode::anime4k(Anime4kPreset::B, S::Vl)});
    EXPECT_TRUE(faults.empty()) << faults.front();
}

} // namespace
} // namespace sablemere::render
