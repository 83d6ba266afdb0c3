// A hostile storyboard against the budgets: 3,000 distinct images (up to 1024 × 1024), 500 of
// them visible at once, an animation of 4,294,967,295 frames and PNG headers that claim
// 65535 × 65535. With SB_GPU_MB=16 and SB_CACHE_MB=16, over 200 redraws on the recording device,
// GPU and CPU memory stay bounded and the preload ends by its deadline.

#include "sablemere/storyboard/layer.hpp"

#include "platform/gpu/recording_device.hpp"
#include "quillon/lib/png_write.hpp"
#include "quillon/render/renderer.hpp"
#include "sablemere/render/budget.hpp"
#include "tarnwick/storyboard/loading.hpp"
#include "tools/testing/log_capture.hpp"
#include "tools/testing/scoped_env.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

namespace {

namespace fs = std::filesystem;

std::uint32_t crc32(const std::uint8_t* data, std::size_t size) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A PNG signature and a well-formed IHDR for 65535 × 65535 RGBA, then a few bytes of nothing.
void write_png_bomb(const fs::path& path) {
    std::vector<std::uint8_t> bytes = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13};
    const std::uint8_t ihdr[17] = {'I', 'H', 'D', 'R', 0, 0, 0xff, 0xff, 0, 0, 0xff, 0xff, 8, 6, 0, 0, 0};
    bytes.insert(bytes.end(), ihdr, ihdr + 17);
    const std::uint32_t crc = crc32(ihdr, 17);
    for (int s = 24; s >= 0; s -= 8) bytes.push_back(static_cast<std::uint8_t>(crc >> s));
    bytes.insert(bytes.end(), 64, 0x5a);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Visible at once: one of 1024² (4 MiB), 5 of 512² (5 MiB), 100 of 256² (25 MiB) and small ones,
// past the ceiling.
std::uint32_t side_of(int i) {
    if (i % 500 == 0) return 1024;
    if (i % 100 == 50) return 512;
    return (i % 10 == 5 || i % 10 == 7) ? 256 : 8;
}

TEST(StoryboardHostile, BudgetsHoldOverTwoHundredRedraws) {
    lumo::testing::TempDir dir;
    fs::create_directories(dir.path() / "sb");
    std::string events;
    constexpr int images = 3000;
    // One file per size, copied under every name: distinct names, four encodes.
    for (std::uint32_t side : {8u, 256u, 512u, 1024u}) {
        const std::vector<std::uint8_t> px(std::size_t{side} * side * 4, static_cast<std::uint8_t>(side));
        ASSERT_TRUE(quillon::write_png(dir.path() / fmt::format("{}.png", side), px, side, side).has_value());
    }
    for (int i = 0; i < images; ++i) {
        fs::copy_file(dir.path() / fmt::format("{}.png", side_of(i)), dir.path() / "sb" / fmt::format("i{}.png", i));
        // Each visible for 5 s, one starting every 10 ms: 500 at once.
        events += fmt::format("Sprite,Foreground,Centre,sb/i{}.png,320,240\n F,0,{},{},1\n", i, 10 * i + 10, 10 * i + 5010);
    }
    for (int i = 0; i < 20; ++i) {
        write_png_bomb(dir.path() / "sb" / fmt::format("bomb{}.png", i));
        events += fmt::format("Sprite,Foreground,Centre,sb/bomb{}.png,320,240\n F,0,0,30000,1\n", i);
    }
    {
        const std::vector<std::uint8_t> px(4 * 4 * 4, 9);
        ASSERT_TRUE(quillon::write_png(dir.path() / "sb" / "anim0.png", px, 4, 4).has_value());
    }
    events += "Animation,Foreground,Centre,sb/anim.png,320,240,4294967295,1,LoopForever\n F,0,0,30000,1\n";

    lumo::testing::ScopedEnv gpu_mb("SB_GPU_MB", "16");
    lumo::testing::ScopedEnv cpu_mb("SB_CACHE_MB", "16");
    lumo::testing::LogCapture log;  // the missing frames and refusals, kept off the output
    auto parsed = tarnwick::storyboard::parse_pair("osu file format v14\n\n[Events]\n" + events, std::nullopt, true);
    ASSERT_TRUE(parsed.has_value());
    auto prepared = sablemere::storyboard::prepare(std::move(*parsed), std::nullopt, std::nullopt, std::nullopt,
                                                   sablemere::render::TextureStore::from_folder(dir.path()));
    ASSERT_EQ(prepared.store.cpu_budget(), 16u << 20);

    lumo::gpu::RecordingDevice device;
    quillon::TextureAtlas atlas;
    atlas.width = 512;
    atlas.height = 256;
    atlas.pixels.resize(std::size_t{atlas.width} * atlas.height * 4);
    atlas.regions[quillon::AtlasKey::of(quillon::AtlasKeyKind::Storyboard)] = {0, 0, 427, 240};
    auto gameplay = quillon::Renderer::create(device, 64, 32, quillon::AtlasImage(atlas));
    ASSERT_TRUE(gameplay.has_value());
    auto layer = sablemere::storyboard::StoryboardLayer::create(std::move(prepared), device, 427, 240);
    ASSERT_TRUE(layer.has_value());
    auto& renderer = layer->renderer();
    const std::uint64_t budget = 16u << 20, largest = 1024u * 1024 * 4;
    ASSERT_EQ(renderer.gpu_budget(), budget);
    renderer.set_ceiling_floor(0);
    const std::uint64_t ceiling = *renderer.hard_ceiling();
    EXPECT_EQ(ceiling, 2 * budget);

    // The animation comes first (visible from 0) and never ends: only the deadline stops the walk.
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + std::chrono::milliseconds(300);
    renderer.preload_storyboard(layer->store(), layer->timelines().sprites, deadline);
    EXPECT_LT(std::chrono::steady_clock::now() - deadline, std::chrono::seconds(1));  // one load past it at most

    std::uint64_t most_drawn = 0;
    for (int redraw = 0; redraw < 200; ++redraw) {
        const float t = 2000.0f + 100.0f * static_cast<float>(redraw);
        layer->draw(t, **gameplay, atlas);
        std::uint64_t drawn = 0;
        for (const auto& [name, texture] : renderer.textures())
            if (renderer.last_used(name) == renderer.frame()) drawn += texture.bytes;
        most_drawn = std::max(most_drawn, drawn);
        ASSERT_LE(renderer.tex_bytes(), std::max(budget, drawn)) << t;
        ASSERT_LE(renderer.tex_bytes(), ceiling) << t;
        ASSERT_LE(layer->store().cpu_bytes(), layer->store().cpu_budget() + largest) << t;
    }
    // The script really pressed on both limits.
    EXPECT_GT(most_drawn, budget);
    EXPECT_GT(log.count_starting("贴图超出显存上限"), 0u);
    // The bombs were refused by their headers, never decoded.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(layer->store().load(fmt::format("sb/bomb{}.png", i)), nullptr);
    EXPECT_TRUE(device.faults.empty());
}

} // namespace
