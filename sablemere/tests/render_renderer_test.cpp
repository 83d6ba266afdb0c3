// The sprite renderer's pass structure on the recording device: instance lists, batching,
// projection, the 4:3 scissor, the sub-rectangle clear, the texture budget and its ceiling.

#include "sablemere/render/renderer.hpp"

#include "platform/gpu/recording_device.hpp"
#include "tools/testing/log_capture.hpp"
#include "tools/testing/scoped_env.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>

namespace {

namespace gpu = lumo::gpu;
using sablemere::render::SpriteDraw;
using sablemere::render::SpriteInstance;
using sablemere::render::SpriteRenderer;
using sablemere::render::SubRect;

// Solid-colour RGBA image, four bytes a pixel. The byte counts checked further down follow from
// it: a 4 × 4 image takes 4 · 4 · 4 = 64 bytes. The default pixel is opaque white, which
// premultiplying leaves as it is.
quillon::RgbaImage image(std::uint32_t w, std::uint32_t h, std::array<std::uint8_t, 4> px = {255, 255, 255, 255}) {
    quillon::RgbaImage out;
    out.width = w;
    out.height = h;
    for (std::uint32_t i = 0; i < w * h; ++i) out.rgba.insert(out.rgba.end(), px.begin(), px.end());
    return out;
}

// A small white sprite anchored at its centre. The tests that use it look at order, batching and
// texture lifetime, so the name and the blend flag are what they usually vary.
SpriteDraw draw_of(std::string name, bool additive = false, float x = 320) {
    SpriteDraw d;
    d.texture = std::move(name);
    d.instance.pos = {x, 240};
    d.instance.size = {10, 10};
    d.instance.anchor = {0.5f, 0.5f};
    d.instance.color = {1, 1, 1, 1};
    d.additive = additive;
    return d;
}

// Gives each test its own renderer on its own recording device, plus a target texture labelled
// "atlas". Tests act through upload() and pass(), then read what the device recorded. Records pile
// up over several passes, so a test that indexes them from 0 calls clear_records() between its
// steps.
class SpriteRendererTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto made = SpriteRenderer::create(device);
        ASSERT_TRUE(made.has_value()) << made.error().message();
        renderer.emplace(std::move(*made));
        auto t = device.create_texture({"atlas", 2048, 2048});
        ASSERT_TRUE(t.has_value());
        target = *t;
        // Drops what creating the renderer and the target recorded, so that a test's first pass is
        // passes[0] and its first uniform is uniforms[0].
        device.clear_records();
    }
    // The ASSERT inside a helper leaves only the helper: a failed upload marks the test as failed,
    // but its body runs on.
    void upload(const std::string& name, std::uint32_t side = 4) { ASSERT_TRUE(renderer->upload_texture(name, image(side, side))); }
    // The area size w × h and the sub-rectangle are separate arguments; neither is worked out from
    // the other here. With the default widescreen = true no scissor is expected, and the clear
    // colour is fixed so that a test can look for it.
    void pass(std::vector<SpriteDraw> draws, std::optional<SubRect> subrect = std::nullopt, bool widescreen = true,
              std::uint32_t w = 640, std::uint32_t h = 480) {
        renderer->draw_sprites(target, w, h, widescreen, draws, {0.1f, 0.2f, 0.3f, 0.4f}, subrect);
    }
    // Keeps the writes to the buffer labelled "instances", in the order they were made, so that
    // writes to other buffers cannot upset the counts.
    std::vector<gpu::RecordingDevice::UploadRecord> instance_uploads() const {
        std::vector<gpu::RecordingDevice::UploadRecord> out;
        for (const auto& u : device.uploads)
            if (u.buffer == "instances") out.push_back(u);
        return out;
    }
    // Sorted, so that comparisons do not depend on the order in which textures() yields its
    // entries.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& [name, t] : renderer->textures()) out.push_back(name);
        std::sort(out.begin(), out.end());
        return out;
    }

    // Declared before the renderer and therefore destroyed after it: the renderer releases its
    // objects on this device when it goes.
    gpu::RecordingDevice device;
    std::optional<SpriteRenderer> renderer;
    gpu::Texture target;
};

// Without a sub-rectangle, the pass itself clears the target and nothing is uploaded. With one, a
// pass clear would wipe the rest of the atlas, so a separate pass first draws one instance over
// the region and the sprite pass follows without a clear.
TEST_F(SpriteRendererTest, PassesWithoutDrawsClearTheTargetOrOnlyTheSubRectangle) {
    pass({});
    ASSERT_EQ(device.pass_labels(), std::vector<std::string>{"storyboard pass"});
    EXPECT_EQ(device.passes[0].clear, (gpu::Rgba{0.1f, 0.2f, 0.3f, 0.4f}));
    EXPECT_EQ(device.passes[0].target, "atlas");
    EXPECT_FALSE(device.passes[0].viewport.has_value());
    EXPECT_TRUE(device.passes[0].draws.empty());
    EXPECT_TRUE(instance_uploads().empty());

    device.clear_records();
    const SubRect region{100, 50, 427, 240};
    pass({}, region);
    ASSERT_EQ(device.pass_labels(), (std::vector<std::string>{"storyboard clear", "storyboard pass"}));
    for (const auto& p : device.passes) {
        EXPECT_FALSE(p.clear.has_value()) << p.label;  // the rest of the atlas is kept
        EXPECT_EQ(p.viewport, (gpu::PixelRect{100, 50, 427, 240})) << p.label;
    }
    ASSERT_EQ(device.passes[0].draws.size(), 1u);
    const auto& clear = device.passes[0].draws[0];
    // Replace is what makes this clear work: the instance is fully transparent, and blending it
    // over would give 0 + dst · (1 − 0), leaving the old pixels in place.
    EXPECT_EQ(clear.blend, gpu::Blend::Replace);
    EXPECT_EQ(clear.texture, "clear dummy");
    // The clear instance takes slot 0 of the list, so sprites of the same call start at slot 1.
    EXPECT_EQ(clear.first_instance, 0u);
    EXPECT_EQ(clear.instance_count, 1u);
    EXPECT_TRUE(device.passes[1].draws.empty());
    // Both passes read one instance list, written once; with no sprites it holds the clear
    // instance alone.
    ASSERT_EQ(instance_uploads().size(), 1u);
    SpriteInstance written;
    ASSERT_EQ(instance_uploads()[0].bytes.size(), sizeof written);
    // Copied out of the byte vector instead of cast, since the record is plain bytes and not a
    // SpriteInstance object.
    std::memcpy(&written, instance_uploads()[0].bytes.data(), sizeof written);
    // Centred on (320, 240) and 100000 units wide and high, the quad reaches far beyond the
    // region's edges, and the viewport confines it. The colour is all zeros: the clear colour
    // given to pass() plays no part when there is a sub-rectangle.
    EXPECT_EQ(written, (SpriteInstance{{320, 240}, {100000, 100000}, {0.5f, 0.5f}, 0, {0, 0, 0, 0}, {0, 0}, {}}));
    EXPECT_TRUE(device.faults.empty());
}

// The capacity checked is the smallest power of two that holds the sprites plus the clear
// instance, if there is one. 1024 sprites fit 1024 slots exactly, but a sub-rectangle makes them
// 1025 and the buffer 2048; 5000 + 1 needs 8192.
TEST_F(SpriteRendererTest, InstanceBufferGrowsToThePowerOfTwoTheListNeeds) {
    upload("a");
    struct Case {
        std::size_t draws;
        bool subrect;
        std::uint64_t capacity;
    };
    // Each case on a fresh renderer, since the buffer never shrinks.
    for (const Case& c : {Case{1024, false, 1024}, Case{1025, false, 2048}, Case{1024, true, 2048},
                          Case{5000, true, 8192}}) {
        SCOPED_TRACE(c.draws);
        auto fresh = SpriteRenderer::create(device);
        ASSERT_TRUE(fresh.has_value());
        ASSERT_TRUE(fresh->upload_texture("a", image(2, 2)));
        device.clear_records();
        std::vector<SpriteDraw> draws(c.draws, draw_of("a"));
        fresh->draw_sprites(target, 640, 480, true, draws, {}, c.subrect ? std::optional(SubRect{0, 0, 64, 48}) : std::nullopt);
        EXPECT_EQ(fresh->instance_capacity(), c.capacity);
        EXPECT_EQ(device.buffer("instances")->size, c.capacity * 64);
        ASSERT_EQ(instance_uploads().size(), 1u);
        // An instance is 64 bytes, and the upload covers the entries in use, not the whole
        // capacity: 1025 entries write 65600 bytes into a buffer of 131072.
        EXPECT_EQ(instance_uploads()[0].bytes.size(), (c.draws + (c.subrect ? 1 : 0)) * 64);
        // The sprite pass comes last in either case; with a sub-rectangle the clear pass stands
        // before it.
        const auto& sprite_pass = device.passes.back();
        ASSERT_EQ(sprite_pass.draws.size(), 1u);  // one texture: one batch
        EXPECT_EQ(sprite_pass.draws[0].first_instance, c.subrect ? 1u : 0u);
        EXPECT_EQ(sprite_pass.draws[0].instance_count, c.draws);
        EXPECT_TRUE(device.faults.empty());
    }
}

// The height shown is 480 units whatever the size, and the width follows the aspect ratio around x
// = 320. For 1280 × 720 that is 480 · 1280 / 720 = 853.33 units, 426.67 to each side; for 300 ×
// 600 it is 240, or 120 to each side. A height of 0 gives the plain 0 to 640 range instead of a
// division by zero.
TEST_F(SpriteRendererTest, ProjectionCentresStoryboardXAndPutsYZeroAtTheTop) {
    struct Case {
        std::uint32_t w, h;
        float left, right;  // the storyboard x range shown
    };
    for (const Case& c : {Case{640, 480, 0, 640}, Case{1280, 720, 320 - 426.6667f, 320 + 426.6667f},
                          Case{640, 0, 0, 640}, Case{300, 600, 320 - 120, 320 + 120}}) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        const auto m = sablemere::render::sprite_projection(c.w, c.h);
        // clip x = m00 · x + m30: −1 at the left edge, +1 at the right.
        EXPECT_NEAR(m[0] * c.left + m[12], -1, 1e-5);
        EXPECT_NEAR(m[0] * c.right + m[12], 1, 1e-5);
        // The y factor does not depend on the size: going from +1 at 0 to −1 at 480 makes it −2 /
        // 480. Comparing bits catches even a change in the last rounding, which the tolerances
        // below would let through.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(m[5]), 0xBB888889u);
        EXPECT_NEAR(m[5] * 0 + m[13], 1, 1e-6);    // y = 0
        EXPECT_NEAR(m[5] * 480 + m[13], -1, 1e-5); // y = 480
        EXPECT_EQ(m[10], -1);
        EXPECT_EQ(m[15], 1);
    }
    // A pass with no sprites still sets the matrix, and builds it from the size it is given, not
    // from the size of the target texture.
    pass({}, std::nullopt, true, 1280, 720);
    ASSERT_EQ(device.uniforms.size(), 1u);
    EXPECT_EQ(device.uniforms[0].name, "mvp");
    const auto expected = sablemere::render::sprite_projection(1280, 720);
    EXPECT_EQ(device.uniforms[0].value, std::vector<float>(expected.begin(), expected.end()));
}

// The column is height · 4 / 3 wide and centred in the area drawn to: for 1280 × 720 that is 960
// wide, starting at (1280 − 960) / 2 = 160. A sub-rectangle replaces the target size and adds its
// own offset, hence 1000 + 160 = 1160. An area already narrower than the column keeps its full
// width.
TEST_F(SpriteRendererTest, NarrowStoryboardsAreCutToTheCentredFourByThreeColumn) {
    struct Case {
        std::optional<SubRect> subrect;
        bool widescreen;
        std::optional<gpu::PixelRect> scissor;
    };
    // The last row shows the rounding. With the height counted as 1, 4 / 3 is cut to a width of 1,
    // and x is 4 + 99 / 2 = 4 + 49 = 53; the scissor's own height stays 0.
    const Case cases[] = {
        {std::nullopt, false, gpu::PixelRect{160, 0, 960, 720}},  // 1280 × 720 target
        {std::nullopt, true, std::nullopt},
        {SubRect{1000, 8, 1280, 720}, false, gpu::PixelRect{1160, 8, 960, 720}},
        {SubRect{0, 0, 640, 480}, false, gpu::PixelRect{0, 0, 640, 480}},  // already 4:3
        {SubRect{4, 4, 300, 480}, false, gpu::PixelRect{4, 4, 300, 480}},  // narrower than 4:3
        {SubRect{4, 4, 100, 0}, false, gpu::PixelRect{53, 4, 1, 0}},       // no rows: height counts as 1
    };
    for (const Case& c : cases) {
        // Clearing at the start of each round leaves the last case's records in place after the
        // loop. That case has a sub-rectangle, so the front pass examined there is the clear pass.
        device.clear_records();
        pass({}, c.subrect, c.widescreen, 1280, 720);
        EXPECT_EQ(device.passes.back().scissor, c.scissor) << (c.subrect ? c.subrect->x : 0);
    }
    // The clear instance's pass is never scissored: the whole sub-rectangle is cleared.
    EXPECT_FALSE(device.passes.front().scissor.has_value());
}

// A batch may join only sprites that are adjacent in the list. Gathering equal textures from
// further apart would cut down on draws but change which sprite covers which where they overlap.
TEST_F(SpriteRendererTest, BatchesAreRunsOfNeighboursSharingTextureAndBlending) {
    upload("a");
    upload("b");
    struct Batch {
        std::string texture;
        std::uint32_t first, count;
        gpu::Blend blend;
    };
    const auto over = gpu::Blend::Over, add = gpu::Blend::AdditiveKeepAlpha;
    struct Case {
        std::string what;
        std::vector<SpriteDraw> draws;
        std::vector<Batch> batches;
    };
    // In "a a b a" the last a stays a batch of its own, because b must be drawn between. Skipped
    // names take no slot: in the third case the two known a fill slots 0 and 1, so b starts at 2
    // although it is fifth in the list.
    const Case cases[] = {
        {"a a b a", {draw_of("a"), draw_of("a"), draw_of("b"), draw_of("a")},
         {{"a", 0, 2, over}, {"b", 2, 1, over}, {"a", 3, 1, over}}},
        {"blend changes split a run", {draw_of("a"), draw_of("a", true), draw_of("a", true), draw_of("a")},
         {{"a", 0, 1, over}, {"a", 1, 2, add}, {"a", 3, 1, over}}},
        {"unknown names are skipped, their neighbours join",
         {draw_of("a"), draw_of("missing"), draw_of("a"), draw_of("missing"), draw_of("b", true)},
         {{"a", 0, 2, over}, {"b", 2, 1, add}}},
        {"nothing known", {draw_of("x"), draw_of("y")}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        device.clear_records();
        pass(c.draws);
        ASSERT_EQ(device.passes.size(), 1u);
        const auto& draws = device.passes[0].draws;
        ASSERT_EQ(draws.size(), c.batches.size());
        for (std::size_t i = 0; i < draws.size(); ++i) {
            EXPECT_EQ(draws[i].texture, c.batches[i].texture) << i;
            EXPECT_EQ(draws[i].first_instance, c.batches[i].first) << i;
            EXPECT_EQ(draws[i].instance_count, c.batches[i].count) << i;
            EXPECT_EQ(draws[i].blend, c.batches[i].blend) << i;
            EXPECT_EQ(draws[i].instances, "instances");
            // Six indices make the two triangles of one quad; the instance count repeats it for
            // each sprite of the batch.
            EXPECT_EQ(draws[i].count, 6u);
        }
        EXPECT_EQ(renderer->last_batches(), c.batches.size());
        // The list holds the known draws' instances in draw order.
        std::vector<SpriteInstance> expected;
        for (const auto& d : c.draws)
            if (renderer->find(d.texture)) expected.push_back(d.instance);
        const auto uploads = instance_uploads();
        // With no known texture the pass still begins, but no instance data is written.
        if (expected.empty()) {
            EXPECT_TRUE(uploads.empty());
        } else {
            ASSERT_EQ(uploads.size(), 1u);
            ASSERT_EQ(uploads[0].bytes.size(), expected.size() * 64);
            EXPECT_EQ(std::memcmp(uploads[0].bytes.data(), expected.data(), uploads[0].bytes.size()), 0);
        }
    }
    EXPECT_TRUE(device.faults.empty());
}

// Every program and blend a pass draws with into its target was primed there, with a texture of
// the sprites' kind, before the layer's first frame.
TEST_F(SpriteRendererTest, ThePrimeCoversEveryPipelineOfItsPasses) {
    renderer->prime(target);
    // Copied at this point, so that the draws below are held against what prime() alone recorded.
    const auto primes = device.primes;
    EXPECT_TRUE(device.passes.empty());
    upload("a");
    // One call that reaches three blends: Replace for the sub-rectangle clear, Over and additive
    // for the two sprites.
    pass({draw_of("a"), draw_of("a", true)}, SubRect{0, 0, 64, 48});
    std::size_t draws = 0;
    for (const auto& p : device.passes) {
        for (const auto& d : p.draws) {
            ++draws;
            const auto primed = std::find_if(primes.begin(), primes.end(), [&](const auto& r) {
                return r.program == d.program && r.blend == d.blend && r.target == p.target;
            });
            ASSERT_NE(primed, primes.end()) << p.label << " " << static_cast<int>(d.blend);
            const auto* sampled = device.texture(primed->texture);
            ASSERT_NE(sampled, nullptr);
            EXPECT_EQ(sampled->format, gpu::TextureFormat::Rgba8);
            EXPECT_EQ(sampled->samples, 1u);
        }
    }
    // Keeps the loops above from passing on an empty record: one clear and two sprite batches must
    // have been compared.
    EXPECT_EQ(draws, 3u);
    EXPECT_TRUE(device.faults.empty());
}

// The next track's renderer on the same device draws with the last one's program, which stays
// until the last renderer holding it goes; a renderer on another device makes its own.
TEST_F(SpriteRendererTest, TheNextRendererOnTheDeviceTakesTheProgramItOutlivesTheFirstHolder) {
    // This local pointer is a holder too. Until it is reset near the end, the program stays alive
    // even with both renderers gone.
    auto program = renderer->program();
    ASSERT_NE(program, nullptr);
    const auto programs_made = device.programs.size();
    std::optional<SpriteRenderer> next;
    {
        auto made = SpriteRenderer::create(device, program);
        ASSERT_TRUE(made.has_value());
        next.emplace(std::move(*made));
    }
    EXPECT_EQ(next->program(), program);
    EXPECT_EQ(device.programs.size(), programs_made) << "no program made again";
    renderer.reset();
    EXPECT_EQ(std::count(device.destroyed.begin(), device.destroyed.end(), "sprite program"), 0);

    ASSERT_TRUE(next->upload_texture("a", image(4, 4)));
    next->draw_sprites(target, 640, 480, true, std::vector{draw_of("a")}, {}, std::nullopt);
    ASSERT_EQ(device.passes.size(), 1u);
    ASSERT_EQ(device.passes[0].draws.size(), 1u);
    EXPECT_EQ(device.passes[0].draws[0].program, "sprite program");
    EXPECT_TRUE(device.faults.empty());

    // A program belongs to the device it was made on, so offering it to another device must not
    // lead to its reuse there.
    gpu::RecordingDevice other;
    auto elsewhere = SpriteRenderer::create(other, program);
    ASSERT_TRUE(elsewhere.has_value());
    EXPECT_NE(elsewhere->program(), program);
    EXPECT_EQ(other.programs, std::vector<std::string>{"sprite program"});

    next.reset();
    EXPECT_EQ(std::count(device.destroyed.begin(), device.destroyed.end(), "sprite program"), 0) << "still held here";
    // A weak pointer watches the program without holding it. That it expires on the next reset
    // shows that no other holder is left, the renderer on the other device included.
    const std::weak_ptr<sablemere::render::SpriteProgram> held = program;
    program.reset();
    EXPECT_TRUE(held.expired());
    EXPECT_EQ(std::count(device.destroyed.begin(), device.destroyed.end(), "sprite program"), 1);
}

// Covers premultiplying, the opacity check and the rule that a name keeps the first image uploaded
// under it.
TEST_F(SpriteRendererTest, UploadsPremultiplyOnceAndKeepTheFirstImageOfAName) {
    // Colour becomes colour · alpha / 255 and alpha stays: 200 · 128 / 255 = 100.4 gives 100.
    // Alpha 0 blanks the colour, alpha 255 leaves it unchanged, and 255 at alpha 1 becomes 1.
    std::vector<std::uint8_t> px = {200, 100, 50, 128, 10, 20, 30, 0, 1, 2, 3, 255, 255, 255, 255, 1};
    sablemere::render::premultiply(px);
    EXPECT_EQ(px, (std::vector<std::uint8_t>{100, 50, 25, 128, 0, 0, 0, 0, 1, 2, 3, 255, 1, 1, 1, 1}));
    // Only an image whose every alpha is 255 goes up unchanged.
    EXPECT_TRUE(sablemere::render::opaque(std::vector<std::uint8_t>{0, 0, 0, 255, 9, 9, 9, 255}));
    EXPECT_FALSE(sablemere::render::opaque(std::vector<std::uint8_t>{255, 255, 255, 255, 9, 9, 9, 254}));
    EXPECT_FALSE(sablemere::render::opaque(px));

    upload("sb/a.png", 4);
    EXPECT_EQ(renderer->tex_bytes(), 64u);
    EXPECT_TRUE(renderer->upload_texture("sb/a.png", image(8, 8)));  // changes nothing
    // The second upload reports success yet stores nothing; the 8 × 8 image would otherwise have
    // brought 256 bytes.
    EXPECT_EQ(renderer->tex_bytes(), 64u);
    EXPECT_EQ(renderer->find("sb/a.png")->width, 4u);
    EXPECT_EQ(device.texture_writes, std::vector<std::string>{"sb/a.png"});
    // Names are bytes: another spelling is another texture.
    upload("SB/a.png", 2);
    // 64 bytes plus 2 · 2 · 4 = 16 for the second spelling.
    EXPECT_EQ(renderer->tex_bytes(), 80u);
    EXPECT_EQ(renderer->textures().size(), 2u);
}

// Eviction takes place when sprites are drawn, not when a texture is uploaded. begin_frame() opens
// a redraw, and whatever is drawn or marked from then on is protected until the next one, even if
// the total stays above the budget.
TEST_F(SpriteRendererTest, ABudgetEvictsTheLeastRecentlyDrawnButNothingOfThisRedraw) {
    // Budget 0: after each redraw only what it drew is left.
    renderer->set_gpu_budget(0);
    upload("a");
    upload("b");
    renderer->begin_frame();
    pass({draw_of("a")});
    EXPECT_EQ(names(), std::vector<std::string>{"a"});
    upload("b");
    renderer->begin_frame();
    pass({draw_of("b")});
    EXPECT_EQ(names(), std::vector<std::string>{"b"});
    // Evicting a texture also forgets when it was last drawn.
    EXPECT_FALSE(renderer->last_used("a").has_value());

    // Two passes of one redraw never evict each other's textures, even over budget: the layer
    // marks the second pass's list before the first pass is drawn.
    upload("a");
    renderer->begin_frame();
    const std::vector<SpriteDraw> second{draw_of("b")};
    // Without this mark the first pass would find b unused in this redraw and evict it, leaving
    // the second pass nothing to draw.
    renderer->mark_drawn(second);
    pass({draw_of("a")});
    pass({draw_of("b")}, SubRect{0, 0, 64, 48});
    EXPECT_EQ(names(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(renderer->tex_bytes(), 128u);
    // A new redraw ends the protection. Neither of its passes draws b, so b goes.
    renderer->begin_frame();
    pass({draw_of("a")});
    pass({draw_of("a")}, SubRect{0, 0, 64, 48});
    EXPECT_EQ(names(), std::vector<std::string>{"a"});

    // Room for two: a texture uploaded and never drawn goes before one drawn earlier.
    auto fresh = SpriteRenderer::create(device);
    ASSERT_TRUE(fresh.has_value());
    // Three textures of 64 bytes make 192 against a budget of 128, so one has to go. "never" was
    // uploaded after "old", which shows that being drawn counts and being uploaded does not.
    // Eviction stops once the total fits, which is why "old" remains.
    fresh->set_gpu_budget(128);
    ASSERT_TRUE(fresh->upload_texture("old", image(4, 4)));
    fresh->begin_frame();
    std::vector<SpriteDraw> old{draw_of("old")};
    fresh->draw_sprites(target, 640, 480, true, old, {}, std::nullopt);
    ASSERT_TRUE(fresh->upload_texture("never", image(4, 4)));
    ASSERT_TRUE(fresh->upload_texture("new", image(4, 4)));
    fresh->begin_frame();
    std::vector<SpriteDraw> now{draw_of("new")};
    fresh->draw_sprites(target, 640, 480, true, now, {}, std::nullopt);
    EXPECT_EQ(fresh->find("never"), nullptr);
    EXPECT_NE(fresh->find("old"), nullptr);
    EXPECT_EQ(fresh->tex_bytes(), 128u);
    // Evicted textures are released on the device.
    EXPECT_NE(std::find(device.destroyed.begin(), device.destroyed.end(), "never"), device.destroyed.end());
}

// The budget may be exceeded for a while, the ceiling may not. An upload that would pass it is
// refused and does not evict anything to make room.
TEST_F(SpriteRendererTest, TheHardCeilingRefusesUploadsForTheRestOfTheRedraw) {
    lumo::testing::LogCapture log;
    EXPECT_FALSE(renderer->hard_ceiling().has_value());  // no budget, no ceiling
    renderer->set_gpu_budget(64);
    EXPECT_EQ(renderer->hard_ceiling(), sablemere::render::default_ceiling_floor);
    renderer->set_ceiling_floor(0);
    // With the floor at 0 the ceiling is twice the budget, 2 · 64 = 128.
    EXPECT_EQ(renderer->hard_ceiling(), 128u);

    renderer->begin_frame();
    // a and b fill the 128 bytes exactly, which is still allowed; c would make 192.
    upload("a");
    upload("b");
    EXPECT_FALSE(renderer->upload_texture("c", image(4, 4)));
    EXPECT_FALSE(renderer->upload_texture("c", image(4, 4)));
    EXPECT_TRUE(renderer->refused_this_frame("c"));
    EXPECT_EQ(renderer->find("c"), nullptr);
    EXPECT_EQ(renderer->tex_bytes(), 128u);
    EXPECT_EQ(log.of(sablemere::render::renderer_log_target).size(), 1u);  // logged once
    // One image alone larger than the ceiling is refused as well.
    EXPECT_FALSE(renderer->upload_texture("huge", image(8, 8)));

    // The next redraw may try again; the line is not repeated.
    renderer->begin_frame();
    EXPECT_FALSE(renderer->refused_this_frame("c"));
    // Drawing a alone brings the total from 128 down to 64, so c then fits exactly at the ceiling.
    pass({draw_of("a")});  // b goes: over budget and not drawn
    upload("c");
    EXPECT_EQ(log.of(sablemere::render::renderer_log_target).size(), 2u);  // c and huge, once each
}

// The variable's presence switches the trace on, even with an empty value. draws counts the
// sprites asked for and included those whose texture is known, hence 2 and 1 here.
TEST_F(SpriteRendererTest, SbDebugPassTracesEveryPass) {
    upload("a");
    struct Case {
        std::optional<std::string> value;
        std::optional<SubRect> subrect;
        std::string line;
    };
    const Case cases[] = {
        {"", SubRect{1, 2, 3, 4}, "[sb-pass] subrect=Some((1, 2, 3, 4)) draws=2 included=1 tex_bytes=64 textures=1\n"},
        {"1", std::nullopt, "[sb-pass] subrect=None draws=2 included=1 tex_bytes=64 textures=1\n"},
        {std::nullopt, std::nullopt, ""},
        {"\xff", std::nullopt, ""},  // not valid UTF-8
    };
    for (const Case& c : cases) {
        // The same renderer serves each case while the value changes, so the variable has to be
        // read at each pass and not once at creation.
        lumo::testing::ScopedEnv env("SB_DEBUG_PASS", c.value);
        ::testing::internal::CaptureStderr();
        pass({draw_of("a"), draw_of("missing")}, c.subrect);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.line);
    }
}

// Covers the uploaded texture as well as the objects the renderer makes for itself. The program
// goes too, since nothing else holds it here.
TEST_F(SpriteRendererTest, TheRendererReleasesItsObjects) {
    upload("a");
    // Reset by hand while the device is still alive, so that its list of destroyed labels can be
    // read afterwards.
    renderer.reset();
    for (const char* label : {"a", "clear dummy", "instances", "quad", "quad index", "sprite program"})
        EXPECT_NE(std::find(device.destroyed.begin(), device.destroyed.end(), label), device.destroyed.end()) << label;
}

} // namespace
